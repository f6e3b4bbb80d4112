#pragma once
// Turns the ergometer's byte stream into checked, descrambled packets.
//
// A frame starts at a sync byte (bit 7 set) or right after the previous complete frame. A sync
// byte that arrives before a frame is complete drops the partial frame (a resync) and starts a
// new one. A complete frame is kept only when its first byte is a sync byte and its checksum
// holds; otherwise it is dropped and counted. Runs on the caller's thread, allocates nothing.

#include "ride/dynavorpacket.h"

#include <cstddef>
#include <cstdint>

class DynavorFramer {
public:
    // Feeds bytes in order; calls sink(const DynavorPacket&) with each packet that passes, already
    // descrambled.
    template <class Sink>
    void feed(const uint8_t* bytes, size_t count, Sink&& sink);

    // Drops a partially assembled frame.
    void reset() { m_FramePos = 0; }

    // Partial frames dropped because a sync byte arrived early.
    uint32_t resyncCount() const { return m_ResyncCount; }
    // Complete frames dropped because of their checksum.
    uint32_t checksumErrors() const { return m_ChecksumErrors; }
    // Complete frames dropped because their first byte had no sync bit (garbage between packets).
    uint32_t syncErrors() const { return m_SyncErrors; }
    int framePos() const { return m_FramePos; }

private:
    template <class Sink>
    void complete(Sink& sink);

    uint8_t m_Frame[DynavorPacket::kSize] = {};
    int m_FramePos = 0;
    uint32_t m_ResyncCount = 0;
    uint32_t m_ChecksumErrors = 0;
    uint32_t m_SyncErrors = 0;
};

template <class Sink>
void DynavorFramer::feed(const uint8_t* bytes, size_t count, Sink&& sink)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b & kSyncBit) {
            if (m_FramePos != 0) ++m_ResyncCount;
            m_FramePos = 0;
        }
        m_Frame[m_FramePos++] = b;
        if (m_FramePos == int(DynavorPacket::kSize)) {
            m_FramePos = 0;
            complete(sink);
        }
    }
}

template <class Sink>
void DynavorFramer::complete(Sink& sink)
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
        return;
    }
    sink(static_cast<const DynavorPacket&>(packet));
}
