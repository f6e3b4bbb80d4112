#pragma once
// The ergometer link: the real-time connection to one electronically braked ergometer on a serial
// port. Inbound it frames the port's bytes into checked packets, queues them and hands one per
// update() to its packet decoder (which steps the brake controller); outbound it sends the brake
// controller's command as a load command, at most once every 47 ms. It also tracks whether the
// ergometer is communicating: no packet for more than the timeout (5000 ms) means silent.
//
// Everything here runs on the GUI thread; the port's workers fill its rings concurrently.
// Without an open port the link lives on: update() reports no packet and sendLoad() sends nothing.
//
// The port may be opened on a worker (PortOpener) instead of in the constructor, so the waits a
// device needs at opening hold up no frame; the link adopts it on the first update() after it
// opened, and shows "Can't open" there when it did not. A port that hangs up (an unplugged
// adapter) is closed and opened again about once a second on the worker until it answers; the
// ride's decoder and brake controller, and so its distance, carry on across the gap.

#include "ride/dynavorframer.h"
#include "ride/dynavorpacket.h"
#include "ride/packetdecoder.h"
#include "ride/rtd.h"

#include <cstdint>
#include <memory>
#include <string>

class PortOpener;

class DynavorRideModel;

class dynavorRTD : public RTD {
public:
    static constexpr int kRingPackets = 512;
    static constexpr uint32_t kDefaultTimeoutMs = 5000;
    static constexpr uint32_t kSendIntervalMs = 47;
    // How long after a hang-up, and between attempts, the port is opened again.
    static constexpr uint32_t kReopenIntervalMs = 1000;

    enum class PortState {
        Open,      // the port is open
        Opening,   // the first opening runs on the worker
        Reopening, // the port hung up; it is being opened again
        Failed,    // the port did not open ("Can't open" was shown)
    };

    // The real-ergometer rider passes kind 7, its Bike, "COM%d", "38400", no course, no error
    // boxes, its User, weight 0, no save name, "ds.log" and rider id 0. With a Bike the link builds
    // its ride model (brake controller and decoder; the rider weight is the User's, else the one
    // given) and m_Decoder is that decoder's value block. A decoder may also be given (tests); with
    // neither, the link ignores packets and commands 0. With openInBackground the port is opened
    // on a worker rather than here.
    dynavorRTD(int kind, Bike* bike, const char* port, const char* baud, _Course* course, bool showErrors, User* user,
               float weightLb, const char* saveName, const char* logName, int riderId,
               std::unique_ptr<PacketDecoder> decoder = nullptr, bool openInBackground = false);
    ~dynavorRTD() override;

    // 0 when one packet was handed to the decoder, 1 when none was waiting. A damaged packet
    // that the framer could place counts as one: its time is handed on without its values.
    int update(int arg) override;
    int updateNow(int) override { return update(0); }
    // Moves everything the port has received through the framer into the packet ring.
    int readPackets() override;
    // Sends the brake command, paced to one every 47 ms unless forced.
    int sendLoad(bool force) override;
    void setTimeout(uint32_t ms) override { m_TimeoutMs = ms; }
    void start() override;
    void reset() override;
    void pause() override;
    void resume() override;
    void brakeStop(bool on) override;
    void flush() override;

    // Clears the keys of every queued packet, so keys pressed while a message box was up are not
    // replayed to the ride.
    void clearQueuedKeys();

    // Takes over a port the worker opened, or its failure, and notices a hang-up (which starts
    // the reopening). update() does this first; a caller that does not update the link yet (a
    // trainer waiting for its port) calls it on its ticks.
    void pollPort();
    PortState portState() const { return m_PortState; }

    // The brake controller's slots (nothing in the ride calls them).
    void gradeUp() override;
    void gradeDown() override;
    double getGrade() override;
    void setConstant(float amps) override;
    void setErgoWatts(float watts) override;
    float getErgoWatts() override;
    float getTargetWatts() override;
    void setMode(int mode) override;

    // Further operations: the variant command 0x81, and a paced send of a given value.
    int sendVariant(uint16_t value);
    int sendLoadValue(uint16_t value);
    // The controller's grade (%), wind (mph) and distance (miles), the decoder's start distance,
    // the controller's Wingate set-up and its filtered road power (W). No Part calls them.
    void setGrade(double grade);
    void setWind(double mph);
    void setDistanceMiles(double miles);
    void setStartMiles(float miles);
    void setupWingate();
    double filteredPower() const;

    PacketDecoder* packetDecoder() const { return m_PacketDecoder.get(); }
    // The ride model the link built, or null.
    DynavorRideModel* rideModel() const { return m_RideModel; }
    bool communicating() const { return m_Communicating; }
    uint32_t resyncCount() const { return m_Framer.resyncCount(); }
    uint32_t checksumErrors() const { return m_Framer.checksumErrors(); }
    uint32_t syncErrors() const { return m_Framer.syncErrors(); }
    // Packets dropped because the decoder fell a whole ring behind (the oldest go first).
    uint32_t ringOverflows() const { return m_RingOverflows; }
    uint32_t packetsDelivered() const { return m_PacketsDelivered; }
    // Damaged packets whose time was handed to the decoder (framed, but their values lost).
    uint32_t packetsLost() const { return m_PacketsLost; }
    int packetsQueued() const { return (m_RingWrite - m_RingRead) & (kRingPackets - 1); }
    const LoadCommand& commandBytes() const { return m_CommandBytes; }

private:
    void queuePacket(const DynavorPacket& packet);
    void adoptPort(std::unique_ptr<Serial> port);
    // The port did not open: the link stays without one and says so.
    void failOpen();
    void writeCommand();

    DynavorFramer m_Framer;
    std::unique_ptr<DynavorPacket[]> m_PacketRing;
    uint16_t m_RingWrite = 0;
    uint16_t m_RingRead = 0;
    uint32_t m_RingOverflows = 0;
    uint32_t m_PacketsDelivered = 0;
    uint32_t m_PacketsLost = 0;
    uint32_t m_TimeoutMs = kDefaultTimeoutMs;
    LoadCommand m_CommandBytes = {};
    uint16_t m_LastCommand = 0xFFFF;
    std::unique_ptr<PacketDecoder> m_PacketDecoder;
    DynavorRideModel* m_RideModel = nullptr; // m_PacketDecoder when the link built it
    std::string m_PortName;
    std::string m_Baud;
    PortState m_PortState = PortState::Open;
    std::unique_ptr<PortOpener> m_Opener; // made for the first background opening or a hang-up
    uint32_t m_Reopens = 0;

public:
    // Times the port was opened again after a hang-up.
    uint32_t reopens() const { return m_Reopens; }
};
