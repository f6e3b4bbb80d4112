/*
 * Ties a brake controller and a packet decoder into one ride. Packets go to the decoder, which is
 * handed the controller at construction, and the load command is read back from the controller.
 * The run and pause flags sit in the decoder while the clock is started in the controller, so each
 * life-cycle call has to touch both.
 */
#include "ride/dynavorridemodel.h"

#include "ride/bike.h"
#include "ride/dynavordecoder.h"
#include "ride/physics.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"

#include <cmath>

DynavorRideModel::DynavorRideModel(Bike* bike, User* user, float riderWeightLb, int riderId) : m_Bike(bike), m_User(user)
{
    if (!m_User) {
        m_OwnUser = std::make_unique<User>();
        m_OwnUser->SetWeightLb(riderWeightLb);
        m_User = m_OwnUser.get();
    }
    // Weight and drag factor are read here, so m_User must already be set; the decoder in turn
    // needs the finished controller.
    m_Physics = std::make_unique<Physics>(bike, m_User->GetWeightLb(), m_User->GetDragFactor());
    m_Physics->Pause();
    m_Decoder = std::make_unique<dynavorDecoder>(bike, m_Physics.get(), nullptr, m_User, riderId);
    m_Decoder->m_StatusLatch = true;
    m_Decoder->m_Running = false;
    m_Decoder->m_Finished = false;
    m_Decoder->m_Paused = false;
    CopyHeartRateLimits();
}

DynavorRideModel::~DynavorRideModel() = default;

void DynavorRideModel::CopyHeartRateLimits()
{
    // Rounds to the nearest whole number, so 129.5 becomes 130. A limit changed in the User during
    // a ride reaches the decoder at the next Reset().
    m_Decoder->m_HrLower = static_cast<short>(std::lround(m_User->GetLowerHr()));
    m_Decoder->m_HrUpper = static_cast<short>(std::lround(m_User->GetUpperHr()));
}

void DynavorRideModel::Decode(const DynavorPacket& packet)
{
    m_Decoder->Decode(packet, 0);
}

void DynavorRideModel::DecodeLost()
{
    m_Decoder->DecodeLost();
}

uint16_t DynavorRideModel::Command() const
{
    return m_Physics->m_Command;
}

void DynavorRideModel::SetBrakeStop(bool on)
{
    m_Physics->m_BrakeStop = on ? 1 : 0;
}

void DynavorRideModel::Reset()
{
    m_Decoder->Reset();
    m_Decoder->UpdateGearFields();
    m_Physics->ResetRide();
    m_Physics->Pause();
    m_Decoder->m_Running = false;
    m_Decoder->m_Finished = false;
    // Unlike after construction, the decoder is left paused here; Start() or Resume() clears the
    // flag.
    m_Decoder->m_Paused = true;
    m_Decoder->GetStroke()->Reset();
    CopyHeartRateLimits();
}

void DynavorRideModel::Start()
{
    m_Decoder->m_Running = true;
    m_Decoder->m_Paused = false;
    m_Physics->StartClock();
    m_Decoder->StartPacketCount();
    m_Physics->m_Paused = false; // set directly: the time before the start is not a pause
}

void DynavorRideModel::Pause()
{
    m_Physics->Pause();
    m_Decoder->m_Paused = true;
}

void DynavorRideModel::Resume()
{
    m_Physics->Resume();
    m_Decoder->m_Paused = false;
}
