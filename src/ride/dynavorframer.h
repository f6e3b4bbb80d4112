#pragma once
// Turns the ergometer's byte stream into checked, descrambled packets.
//
// A frame starts at a sync byte (bit 7 set) or right after the previous complete frame. A sync
// byte that arrives before a frame is complete drops the partial frame (a resync) and starts a
// new one. A complete frame is kept only when its first byte is a sync byte and its checksum
// holds; otherwise it is dropped and counted. Runs on the caller's thread, allocates nothing.
//
// A damaged frame that began with a sync byte (one cut short by an early sync byte, or complete
// with a wrong checksum) was a packet the ergometer sent: its values are lost, but it still stood
// for its 5 ms. Such frames are reported to a second sink, so the receiver can count their time.
// Bytes without a sync byte in front (garbage between packets) stand for no packet.

#include "ride/dynavorpacket.h"

#include <cstddef>
#include <cstdint>

class DynavorFramer {
public:
    // Feeds bytes in order; calls sink(const DynavorPacket&) with each packet that passes, already
    // descrambled.
    template <class Sink>
    void feed(const uint8_t* bytes, size_t count, Sink&& sink)
    {
        feed(bytes, count, sink, [] {});
    }
    // The same; calls lost() for each damaged frame that began with a sync byte, in stream order
    // with the packets.
    template <class Sink, class Lost>
    void feed(const uint8_t* bytes, size_t count, Sink&& sink, Lost&& lost);

    // Drops a partially assembled frame.
    void reset() { m_FramePos = 0; }

    // Partial frames dropped because a sync byte arrived early.
    uint32_t resyncCount() const { return m_ResyncCount; }
    // Complete frames dropped because of their checksum.
    uint32_t checksumErrors() const { return m_ChecksumErrors; }
    // Complete frames dropped because their first byte had no sync bit (garbage between packets).
    uint32_t syncErrors() const { return m_SyncErrors; }
    // Damaged frames that began with a sync byte (reported to lost()).
    uint32_t lostPackets() const { return m_LostPackets; }
    int framePos() const { return m_FramePos; }

private:
    template <class Sink, class Lost>
    void complete(Sink& sink, Lost& lost);

    uint8_t m_Frame[DynavorPacket::kSize] = {};
    int m_FramePos = 0;
    uint32_t m_ResyncCount = 0;
    uint32_t m_ChecksumErrors = 0;
    uint32_t m_SyncErrors = 0;
    uint32_t m_LostPackets = 0;
};

template <class Sink, class Lost>
void DynavorFramer::feed(const uint8_t* bytes, size_t count, Sink&& sink, Lost&& lost)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b & kSyncBit) {
            if (m_FramePos != 0) {
                ++m_ResyncCount;
                if (m_Frame[0] & kSyncBit) {
                    ++m_LostPackets;
                    lost();
                }
            }
            m_FramePos = 0;
        }
        m_Frame[m_FramePos++] = b;
        if (m_FramePos == int(DynavorPacket::kSize)) {
            m_FramePos = 0;
            complete(sink, lost);
        }
    }
}

template <class Sink, class Lost>
void DynavorFramer::complete(Sink& sink, Lost& lost)
{
    if (!(m_Frame[0] & kSyncBit)) {
        ++m_SyncErrors;
        return;
    }
    DynavorPacket packet;
    uint8_t sum = 0;
    for (size_t i = 0; i < DynavorPacket::kSize - 1; ++i) {
        packet[i] = uint8_t(m_Frame[i] ^ kDynavorDescrambleTable[i]);
        sum = uint8_t(sum + packet[i]);
    }
    packet[9] = uint8_t(m_Frame[9] ^ kDynavorDescrambleTable[9]);
    if (packet[9] != (sum & 0x7F)) {
        ++m_ChecksumErrors;
        ++m_LostPackets;
        lost();
        return;
    }
    sink(static_cast<const DynavorPacket&>(packet));
}
