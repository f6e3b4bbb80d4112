#include "ride/dynavorrtd.h"

#include "foundation/ini.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavordecoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/physics.h"
#include "ride/portopener.h"
#include "ride/user.h"

#include <cstdio>

namespace sys = platform::sys;

namespace {

// Stands in the packet ring for a packet the line damaged. Every checked packet has the sync bit
// in its first byte (the descramble table leaves it alone); this one has none.
const DynavorPacket kLostMarker{};

} // namespace

dynavorRTD::dynavorRTD(int kind, Bike* bike, const char* port, const char* baud, _Course* course, bool showErrors,
                       User* user, float weightLb, const char* saveName, const char* logName, int riderId,
                       std::unique_ptr<PacketDecoder> decoder, bool openInBackground)
    : RTD(port, baud, showErrors, user, course, kind, saveName, logName, riderId, bike, false, !openInBackground),
      m_PacketDecoder(std::move(decoder)), m_PortName(port ? port : ""), m_Baud(baud ? baud : "")
{
    m_RiderWeightLb = weightLb;
    m_TimeoutMs = kDefaultTimeoutMs;

    // Read for the settings file's sake; none of them changes what the link does.
    Ini ini("drtd.ini");
    ini.GetInt("options", "logtime", "30", true);
    ini.GetInt("physics", "rpm filtering", "200", false);
    ini.GetInt("physics", "mph filtering", "200", false);

    m_PacketRing = std::make_unique<DynavorPacket[]>(kRingPackets);
    if (!m_PacketDecoder && bike) {
        // The ride model pauses its brake controller itself and leaves the decoder unpaused.
        auto model = std::make_unique<DynavorRideModel>(bike, user, weightLb, riderId);
        m_RideModel = model.get();
        m_Decoder = &model->decoder();
        m_RiderWeightLb = user ? user->GetWeightLb() : weightLb;
        m_PacketDecoder = std::move(model);
    } else {
        if (!m_PacketDecoder) m_PacketDecoder = std::make_unique<NullPacketDecoder>();
        m_PacketDecoder->Pause(); // the brake controller starts paused
    }

    if (openInBackground) {
        m_PortState = PortState::Opening;
        m_Opener = std::make_unique<PortOpener>(m_PortName, m_Baud);
        m_Opener->start();
    } else if (!m_Serial) {
        failOpen();
    }
}

dynavorRTD::~dynavorRTD()
{
    // What the line brought, for a look back at a ride: every packet is decoded once, so the
    // packets and the lost ones together are at most what the ergometer sent.
    if (m_Log)
        m_Log->write("rtd: %s closed: %u packets, %u lost, %u dropped from a full ring\n", m_PortName.c_str(),
                     unsigned(m_PacketsDelivered), unsigned(m_PacketsLost), unsigned(m_RingOverflows));
    // The port's threads stop before anything they could reach goes away; an opening under way
    // is cut short and joined.
    releasePort();
    m_Opener.reset();
}

void dynavorRTD::pollPort()
{
    if (m_Serial && m_Serial->hungUp()) {
        m_Log->write("rtd: %s hung up; opening it again\n", m_PortName.c_str());
        m_Serial.reset(); // a hung-up line takes nothing more: this closes at once
        m_Framer.reset();
        m_PortState = PortState::Reopening;
        if (!m_Opener) m_Opener = std::make_unique<PortOpener>(m_PortName, m_Baud);
        m_Opener->start(kReopenIntervalMs);
        return;
    }
    if (!m_Opener) return;
    std::unique_ptr<Serial> port;
    int status = SERIAL_OK;
    if (!m_Opener->take(port, status)) return;
    if (port) {
        adoptPort(std::move(port));
        return;
    }
    if (m_PortState == PortState::Reopening) {
        m_Opener->start(kReopenIntervalMs); // not back yet: try again in a while
        return;
    }
    m_Log->write("rtd: %s did not open, status %d\n", m_PortName.c_str(), status);
    failOpen();
}

void dynavorRTD::failOpen()
{
    m_PortState = PortState::Failed;
    releasePort();
    char text[64];
    std::snprintf(text, sizeof text, "Can't open %s", m_PortName.c_str());
    platform::ui::messageBox(text, "Error");
}

void dynavorRTD::adoptPort(std::unique_ptr<Serial> port)
{
    const bool first = m_PortState == PortState::Opening;
    m_Serial = std::move(port);
    if (!m_RxBuffer) {
        m_RxBufferSize = kRxBufferSize;
        m_RxBuffer = std::make_unique<uint8_t[]>(size_t(m_RxBufferSize));
    }
    m_Framer.reset();
    m_PortState = PortState::Open;
    if (first) {
        m_Log->write("rtd: %s open\n", m_PortName.c_str());
        // No keypad edge from before the port was there is dispatched.
        if (m_Decoder) {
            m_Decoder->m_KeysPressed = 0;
            m_Decoder->m_KeysReleased = 0;
        }
    } else {
        ++m_Reopens;
        m_Log->write("rtd: %s open again\n", m_PortName.c_str());
    }
}

int dynavorRTD::readPackets()
{
    pollPort();
    if (!m_Serial || !m_RxBuffer) return 0;
    for (;;) {
        int n = m_Serial->read(m_RxBuffer.get(), m_RxBufferSize);
        if (n == 0) break;
        m_Framer.feed(
            m_RxBuffer.get(), size_t(n), [this](const DynavorPacket& p) { queuePacket(p); },
            [this] { queuePacket(kLostMarker); });
    }
    return 0;
}

void dynavorRTD::queuePacket(const DynavorPacket& packet)
{
    uint16_t next = uint16_t((m_RingWrite + 1) & (kRingPackets - 1));
    if (next == m_RingRead) {
        // A full ring would look empty after one more packet; drop the oldest instead.
        m_RingRead = uint16_t((m_RingRead + 1) & (kRingPackets - 1));
        ++m_RingOverflows;
    }
    m_PacketRing[m_RingWrite] = packet;
    m_RingWrite = next;
}

int dynavorRTD::update(int)
{
    readPackets();
    uint32_t now = sys::nowMs();
    if (m_RingWrite == m_RingRead) {
        if (m_Communicating && uint32_t(now - m_LastPacketTime) > m_TimeoutMs) m_Communicating = false;
        return 1;
    }
    const DynavorPacket& packet = m_PacketRing[m_RingRead];
    if (!(packet[0] & kSyncBit)) {
        // A damaged packet's place in the stream: its time passes, but nothing was heard from
        // the ergometer.
        m_PacketDecoder->DecodeLost();
        m_RingRead = uint16_t((m_RingRead + 1) & (kRingPackets - 1));
        ++m_PacketsLost;
        return 0;
    }
    m_Communicating = true;
    m_LastPacketTime = now;
    m_PacketDecoder->Decode(packet);
    m_RingRead = uint16_t((m_RingRead + 1) & (kRingPackets - 1));
    ++m_PacketsDelivered;
    return 0;
}

void dynavorRTD::writeCommand()
{
    m_Serial->write(m_CommandBytes.bytes, int(LoadCommand::kSize));
}

int dynavorRTD::sendLoad(bool force)
{
    if (!m_Serial) return 0;
    uint16_t command = m_PacketDecoder->Command();
    if (!force) {
        uint32_t now = sys::nowMs();
        if (uint32_t(now - m_LastSendTime) < kSendIntervalMs) return 0;
        m_LastSendTime = now;
        if (command == m_LastCommand) {
            writeCommand();
            return 0;
        }
    }
    m_LastCommand = command;
    m_CommandBytes = LoadCommand::make(command);
    writeCommand();
    return 0;
}

int dynavorRTD::sendLoadValue(uint16_t value)
{
    if (!m_Serial) return 0;
    uint32_t now = sys::nowMs();
    if (uint32_t(now - m_LastSendTime) < kSendIntervalMs) return 0;
    m_LastSendTime = now;
    if (value != m_LastCommand) {
        m_LastCommand = value;
        m_CommandBytes = LoadCommand::make(value);
    }
    writeCommand();
    return 0;
}

int dynavorRTD::sendVariant(uint16_t value)
{
    if (!m_Serial) return 0;
    LoadCommand variant = LoadCommand::variant(value);
    m_Serial->write(variant.bytes, int(LoadCommand::kSize));
    return 0;
}

void dynavorRTD::reset()
{
    // The decoder's and the brake controller's new ride, then the port flushed.
    m_PacketDecoder->Reset();
    RTD::reset();
}

void dynavorRTD::start()
{
    m_PacketDecoder->Start();
    flush();
}

void dynavorRTD::pause() { m_PacketDecoder->Pause(); }
void dynavorRTD::resume() { m_PacketDecoder->Resume(); }
void dynavorRTD::brakeStop(bool on) { m_PacketDecoder->SetBrakeStop(on); }

void dynavorRTD::flush()
{
    if (m_Serial) m_Serial->flush();
}

void dynavorRTD::clearQueuedKeys()
{
    constexpr uint8_t kKeyBits = 0x7E; // bits 1..6: keys 1 to 6
    for (int i = 0; i < kRingPackets; ++i) m_PacketRing[i][8] &= uint8_t(~kKeyBits);
}

// ---- the brake controller's slots and further operations ----

void dynavorRTD::gradeUp()
{
    if (!m_RideModel) return;
    m_RideModel->physics().GradeUp();
    m_Decoder->m_Grade = float(m_RideModel->physics().m_Grade);
}

void dynavorRTD::gradeDown()
{
    if (!m_RideModel) return;
    m_RideModel->physics().GradeDown();
    m_Decoder->m_Grade = float(m_RideModel->physics().m_Grade);
}

double dynavorRTD::getGrade() { return m_RideModel ? m_RideModel->physics().m_Grade : 0.0; }

void dynavorRTD::setConstant(float amps)
{
    if (m_RideModel) m_RideModel->physics().SetConstant(amps);
}

void dynavorRTD::setErgoWatts(float watts)
{
    if (m_RideModel) m_RideModel->physics().SetErgo(watts);
}

float dynavorRTD::getErgoWatts() { return m_RideModel ? float(m_RideModel->physics().GetErgoWatts()) : 0.0f; }
float dynavorRTD::getTargetWatts() { return getErgoWatts(); }

void dynavorRTD::setMode(int mode)
{
    if (m_RideModel) m_RideModel->physics().SetMode(mode);
}

void dynavorRTD::setGrade(double grade)
{
    if (m_RideModel) m_RideModel->physics().m_Grade = grade;
}

void dynavorRTD::setWind(double mph)
{
    if (m_RideModel) m_RideModel->physics().m_Wind = mph;
}

void dynavorRTD::setDistanceMiles(double miles)
{
    if (m_RideModel) m_RideModel->physics().SetDistanceMiles(miles);
}

void dynavorRTD::setStartMiles(float miles)
{
    if (m_Decoder) m_Decoder->m_StartMiles = miles;
}

void dynavorRTD::setupWingate()
{
    if (m_RideModel) m_RideModel->physics().SetupWingate();
}

double dynavorRTD::filteredPower() const { return m_RideModel ? m_RideModel->physics().GetFilteredRoadWatts() : 0.0; }
