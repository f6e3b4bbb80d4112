#pragma once
// What the ergometer link drives: the packet decoder together with the brake controller it steps.
// The link hands it one checked packet at a time, sends the brake command it computed, and passes
// the ride's life cycle on to it. The ride model implements it; until then the link runs with
// NullPacketDecoder, which ignores packets and commands no brake current.

#include "ride/dynavorpacket.h"

#include <cstdint>

class PacketDecoder {
public:
    virtual ~PacketDecoder() = default;

    // One checked, descrambled packet (the decoder also steps the brake controller).
    virtual void Decode(const DynavorPacket& packet) = 0;
    // A packet the line damaged: no values, but its 5 ms passed. Decoders that count time in
    // packets move on one packet; the default ignores it.
    virtual void DecodeLost() {}
    // The brake controller's current command, 0..1023.
    virtual uint16_t Command() const = 0;
    // Full brake current until the flywheel stops.
    virtual void SetBrakeStop(bool on) = 0;

    // The ride's life cycle as the link sees it: a new ride (the decoder not running, not
    // finished, paused; the controller's ride reset and paused), the race start, and the pause
    // around a message box.
    virtual void Reset() = 0;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

class NullPacketDecoder : public PacketDecoder {
public:
    void Decode(const DynavorPacket&) override {}
    uint16_t Command() const override { return 0; }
    void SetBrakeStop(bool) override {}
    void Reset() override {}
    void Start() override {}
    void Pause() override {}
    void Resume() override {}
};
