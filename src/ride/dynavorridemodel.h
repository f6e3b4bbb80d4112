#pragma once
// The ride model behind one ergometer link: the brake controller and the packet decoder with its
// value block, built from the rider's gearing and physical record. The link hands it every
// checked packet, sends the command it computes and passes on the ride's life cycle.

#include "ride/packetdecoder.h"

#include <cstdint>
#include <memory>

class Bike;
class Physics;
class User;
class dynavorDecoder;

class DynavorRideModel : public PacketDecoder {
public:
    // The bike is required and not owned. Without a User the model keeps a default one of the
    // given weight (lb), as the decoder reads the rider's weight with every packet.
    DynavorRideModel(Bike* bike, User* user, float riderWeightLb, int riderId);
    ~DynavorRideModel() override;

    void Decode(const DynavorPacket& packet) override;
    void DecodeLost() override;
    uint16_t Command() const override;
    void SetBrakeStop(bool on) override;
    void Reset() override;
    void Start() override;
    void Pause() override;
    void Resume() override;

    Physics& physics() const { return *m_Physics; }
    dynavorDecoder& decoder() const { return *m_Decoder; }
    User& user() const { return *m_User; }

private:
    void CopyHeartRateLimits();

    Bike* m_Bike;
    std::unique_ptr<User> m_OwnUser;
    User* m_User;
    std::unique_ptr<Physics> m_Physics;
    std::unique_ptr<dynavorDecoder> m_Decoder;
};
