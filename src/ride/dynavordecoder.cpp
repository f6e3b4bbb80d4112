/*
 * Turns the ergometer's packets into a rider's current values and drives the brake controller with
 * them. Packets are the clock: one stands for 5 ms, and the crank and standstill timing counts
 * packets, not milliseconds. Decode sorts them by format; a data packet is unpacked, its cadence
 * and brake current go into the controller, StepController replaces speed and cadence with the
 * controller's figures, and the stroke analyser, heart index and running totals follow. DecodeLost
 * walks the same path with held values, without keys or new stroke samples, so the order of steps
 * in both has to stay alike.
 */
#include "ride/dynavordecoder.h"

#include "foundation/ini.h"
#include "foundation/logger.h"
#include "platform/audio/sound.h"
#include "ride/bike.h"
#include "ride/heartratedetector.h"
#include "ride/physics.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kKgPerLb = 0.4535970244035199f; // 1 / 2.2046
// Bits 1 to 6 of packet byte 8; bit 0 is the heart-rate sensor and must stay out of the key edges.
constexpr int kKeyMasks[6] = {2, 4, 8, 16, 32, 64};

const std::vector<uint8_t>& keyClick()
{
    // 826 samples (75 ms at 11025 Hz) of a 2.5 kHz tone that dies away quickly.
    static const std::vector<uint8_t> wave = [] {
        constexpr uint32_t rate = 11025;
        std::vector<uint8_t> s(826);
        for (size_t i = 0; i < s.size(); ++i) {
            double v = 100.0 * std::exp(-static_cast<double>(i) / 60.0) *
                       std::sin(2 * std::numbers::pi * 2500.0 * static_cast<double>(i) / rate);
            // Unsigned 8-bit samples rest at 128, and an amplitude of 100 keeps them within 28 to
            // 228, so the cast cannot wrap.
            s[i] = static_cast<uint8_t>(128 + std::lround(v));
        }
        return platform::audio::makeWave8(s, rate);
    }();
    return wave;
}

void playClick()
{
    const std::vector<uint8_t>& wave = keyClick();
    platform::audio::playWave(wave.data(), wave.size());
}

} // namespace

const uint8_t* dynavorDecoder::KeyClickSound(size_t* size)
{
    // The wave is built once and kept for the program's run, so the returned pointer stays valid;
    // a null size just skips the length.
    const std::vector<uint8_t>& wave = keyClick();
    if (size)
        *size = wave.size();
    return wave.data();
}

dynavorDecoder::dynavorDecoder(Bike* bike, Physics* physics, void* course, User* user, int riderId)
    : Decoder(kStrokeSegments, course, user, riderId), m_Physics(physics), m_Bike(bike)
{
    Ini ini("decoder.ini");
    m_Vdd = ini.GetFloat("options", "Vdd", "5.0", false);
    int voltsFilter = ini.GetInt("options", "volts filter", "50", false);
    if (ini.GetBool("options", "logging", "false", false))
        ini.SetBool("options", "logging", false);
    m_VoltsFilter.SetK(voltsFilter);
    m_HrDetector = std::make_unique<HeartRateDetector>();

    m_WeightLb = user->GetWeightLb();
    m_HrLower = static_cast<short>(std::lround(user->GetLowerHr()));
    m_HrUpper = static_cast<short>(std::lround(user->GetUpperHr()));
    UpdateGearFields();
    m_Log->write("constructor\n");
}

// Defined here because the header only declares HeartRateDetector, and unique_ptr needs the full
// type to delete it.
dynavorDecoder::~dynavorDecoder() = default;

void dynavorDecoder::UpdateGearFields()
{
    m_GearInches = static_cast<uint8_t>(static_cast<int>(m_Bike->GetGear() + 0.5));
    m_FrontGear = static_cast<uint8_t>(m_Bike->GetCurFront());
    m_RearGear = static_cast<uint8_t>(m_Bike->GetCurRear());
}

void dynavorDecoder::StartPacketCount()
{
    // Both restart together: a stale crank-pulse mark would make the first revolutions after the
    // start look 2^32 packets long.
    m_PacketCount = 0;
    m_LastCrankPacket = 0;
}

void dynavorDecoder::Decode(const DynavorPacket& p, int)
{
    ++m_PacketCount;
    switch (p.format()) {
    case PACKET_DATA:
        DecodeData(p);
        dispatchKeys();
        return;
    case PACKET_WORD:
        DecodeWord(p);
        return;
    case PACKET_MEMORY:
        DecodeMemory(p);
        return;
    default:
        // A line of garbage would otherwise write a log entry for every packet, 200 a second.
        switch (m_UnknownFormats.Next()) {
        case RepeatedEntry::Write::Full:
            m_Log->write("error: packet format = %02x\n", p.format());
            m_Log->dump(p.bytes, DynavorPacket::kSize);
            m_Log->write("\n");
            if (m_UnknownFormats.Count() == RepeatedEntry::kFullEntries)
                m_Log->write("error: further packets of unknown formats are counted, not logged\n");
            break;
        case RepeatedEntry::Write::Count:
            m_Log->write("error: %llu packets of unknown formats so far\n",
                         static_cast<unsigned long long>(m_UnknownFormats.Count()));
            break;
        case RepeatedEntry::Write::Nothing:
            break;
        }
        return;
    }
}

void dynavorDecoder::DecodeData(const DynavorPacket& p)
{
    if (!m_HrDetector)
        throw fatalError("dynavordecoder", 636);

    // Flywheel period and the cadence it means.
    m_FlywheelPeriod = (static_cast<uint32_t>(p[0] & 0x0F) << 14) | (static_cast<uint32_t>(p[1] & 0x7F) << 7) |
                       (p[2] & 0x7F);
    // The period has 18 bits, 4 from byte 0 and 7 each from bytes 1 and 2: values 1, 2 and 3 there
    // make 16384 + 256 + 3 = 16643. Zero means no flywheel pulse and must not reach the division.
    if (m_FlywheelPeriod != 0) {
        m_ZeroPeriodCount = 0;
        m_Speed = static_cast<float>(m_Physics->GetRawMph());
        m_Rpm = m_FlywheelRpm = static_cast<float>(m_Bike->GetGearCadenceFactor() / m_FlywheelPeriod);
        m_SpeedFraction = m_Speed * 50.0f / 8000.0f;
    } else {
        CountZeroPeriod();
    }

    m_DeviceFlag = (p[7] & 0x01) != 0;

    // Crank pulse.
    m_NewRevolution = false;
    if (p[7] & 0x02) {
        uint32_t d = m_PacketCount - m_LastCrankPacket;
        m_LastCrankPacket = m_PacketCount;
        // At 200 packets a second, 150 packets between pulses are 0.75 s, or 80 rpm. Pulses 20
        // packets or less apart, 600 rpm and up, count as no revolution.
        if (d > kMinCrankPackets) {
            m_CrankRpm = static_cast<float>(200.0 / d * 60.0);
            m_NewRevolution = true;
        }
    } else if (m_PacketCount - m_LastCrankPacket > kCrankTimeoutPackets) {
        m_CrankRpm = 0;
    }

    // Once seen, the bit holds: later packets are read in the alternate layout even if they lack
    // it.
    if (p[6] & 0x08)
        m_AltLayout = true;

    // Bits 4 to 6 of byte 7 are the top three of ten: 44 in byte 3 and 0x20 in byte 7 give 256 +
    // 44 = 300. The alternate layout takes one extra bit, and m_HrSignal then keeps its old value.
    if (!m_AltLayout)
        m_HrSignal = p[3] | ((p[7] & 0x70) << 3);
    else
        m_AltHeartByte = static_cast<uint8_t>(p[3] | ((p[7] & 0x10) << 3));

    m_BrakeCount = p[4] | ((p[6] & 0x07) << 7);
    m_BrakeAmps = static_cast<float>(m_BrakeCount * 3.0 / 960.0);

    if (!m_AltLayout) {
        int raw = p[5] | ((p[6] & 0x70) << 3);
        m_VoltsCount = static_cast<int>(m_VoltsFilter.Filter(raw) + 0.5);
        // With Vdd at 5.0 a filtered count of 512 gives about 15 V.
        m_SupplyVolts = static_cast<float>(m_VoltsCount / 1023.0 * m_Vdd * 5.99);
    } else {
        m_AltVolts = static_cast<uint16_t>(p[5] | ((p[6] & 0x30) << 3));
    }

    if (p[7] & 0x04)
        m_StatusLatch = true;
    else if (p[7] & 0x08)
        m_StatusLatchB = true;

    m_HrSensor = (p[8] & 0x01) != 0;
    m_Keys = p[8];

    // Edges, not levels: a key held over many packets enters m_KeysPressed once. The masks collect
    // until dispatchKeys empties them, and m_PrevKeys may change only after the loop.
    for (int mask : kKeyMasks) {
        bool now = (m_Keys & mask) != 0;
        bool before = (m_PrevKeys & mask) != 0;
        if (now && !before)
            m_KeysPressed |= mask;
        else if (!now && before)
            m_KeysReleased |= mask;
    }
    m_PrevKeys = m_Keys;

    // Heart rate: the raw signal when it is strong enough, else the sensor level.
    m_HrStrength = m_HrSignalMeter.update(m_HrSignal);
    bool sensorDecided = false;
    // The one-bit sensor becomes a two-level wave that the low-pass filter smooths, so the meter
    // and the detector can take it like the raw signal.
    double level = 118;
    if (m_HrSensor) {
        level = 278;
        m_HrValid = true;
        sensorDecided = true;
    }
    m_SensorLevel = static_cast<float>(m_SensorLevelFilter.Filter(level));
    m_SensorStrength = m_SensorLevelMeter.update(m_SensorLevel);
    if (m_HrStrength >= 7.5) {
        m_HrValid = true;
        m_HrDetector->AddSample(0, m_HrSignal);
        m_DetectorInput = DetectorInput::Signal;
    } else {
        if (m_SensorStrength > 1.0) {
            m_HrDetector->AddSample(0, static_cast<int>(m_SensorLevel + 0.5f));
            m_DetectorInput = DetectorInput::SensorLevel;
        } else {
            m_HrDetector->m_HeartRate = 0;
            m_DetectorInput = DetectorInput::None;
        }
        if (!sensorDecided)
            m_HrValid = false;
    }
    m_HeartRate = static_cast<float>(m_HrDetector->m_HeartRate);

    // Brake controller.
    Physics& ph = *m_Physics;
    // The controller takes its inputs from these fields, so they go in before the step; afterwards
    // m_Rpm holds the controller's answer.
    ph.m_RawRpm = m_Rpm;
    ph.m_CrankRpm = m_CrankRpm;
    ph.m_MeasuredCount = static_cast<uint16_t>(m_BrakeCount);
    StepController();

    if (StrokeAnalyzer* tq = m_Stroke.get()) {
        tq->AddSample(ph.GetRoadWatts(), ph.GetBrakeForce(), ph.GetRawRpm(), m_NewRevolution);
        m_Torqline = tq->m_Overall;
        m_TorqlineLeft = tq->m_Left;
        m_TorqlineRight = tq->m_Right;
        m_SplitLeft = tq->m_SplitLeft;
        m_SplitRight = tq->m_SplitRight;
        m_AtaLeft = static_cast<int>(std::lround(tq->m_AtaLeft));
        m_AtaRight = static_cast<int>(std::lround(tq->m_AtaRight));
        m_BarScaleChanged = tq->m_ScaleChanged;
    }

    UpdateHeartIndex();

    AccumulateRunning();
}

void dynavorDecoder::StepController()
{
    Physics& ph = *m_Physics;
    ph.m_Grade = m_Grade;
    ph.Update();

    m_Rpm = static_cast<float>(ph.GetRpm());
    m_Speed = static_cast<float>(ph.GetMph());
    m_Calories = static_cast<float>(ph.GetKcal());
    m_AccelRaw = static_cast<float>(ph.GetAccelRaw());
    m_Accel = static_cast<float>(ph.GetAccel());
    // After the finish the distance holds: the controller keeps counting the rider's road.
    if (!(m_Running && m_Finished)) {
        m_Miles = static_cast<float>(ph.GetMiles());
        m_Feet = m_Miles * 5280.0f;
    }
    m_Time = ph.GetTime();
    m_Minutes = static_cast<float>(m_Time / 60000.0);
    m_Watts = static_cast<float>(ph.GetWatts());
    // The weight is read from the User on every step, so a change counts at once: 165 lb is 74.8
    // kg, and 200 W is then 2.67 W/kg.
    float kg = m_User->GetWeightLb() * kKgPerLb;
    m_WattsPerKg = kg > 0 ? m_Watts / kg : 0.0f; // a weight of 0 would give NaN or infinity
}

void dynavorDecoder::AccumulateRunning()
{
    Physics& ph = *m_Physics;
    if (m_Running) {
        if (!m_Finished && !m_Paused) {
            if (StrokeAnalyzer* tq = m_Stroke.get()) {
                tq->UpdateAverages();
                m_AvgTorqlineLeft = tq->m_AvgLeft;
                m_AvgTorqlineRight = tq->m_AvgRight;
                m_AvgTorqline = tq->m_AvgOverall;
            }
            AccumulateStats();
            m_Miles = static_cast<float>(ph.GetMiles());
            m_Feet = m_Miles * 5280.0f;
            m_Meters = m_Miles * 1609.344f;
        }
        if (m_Finished) {
            m_EndReached = false;
            // StepController leaves the distance alone once a running ride is finished, so it
            // grows here from speed and step time.
            m_Miles += static_cast<float>(m_Speed * m_Dt / 3600.0);
            m_Feet = m_Miles * 5280.0f;
            m_Meters = m_Miles * 1609.344f;
        }
    }
}

bool dynavorDecoder::CountZeroPeriod()
{
    if (m_Running) {
        // Zero periods count only in a running ride. The 511th in a row, after 2.555 s, zeroes
        // speed and cadence; until then they hold, so a slow wheel does not read as a stop.
        ++m_ZeroPeriodCount;
        m_MaxZeroPeriodCount = std::max(m_MaxZeroPeriodCount, m_ZeroPeriodCount);
    }
    if (m_ZeroPeriodCount < kZeroPeriodLimit) {
        return false;
    }
    m_Speed = 0;
    m_Rpm = 0;
    return true;
}

void dynavorDecoder::DecodeLost()
{
    // The line damaged a packet: its values are gone, but its 5 ms passed. Everything that
    // counts time in packets (the cadence and heart-rate intervals, the controller's distance,
    // filters and dither) moves on one packet with the last values held.
    ++m_PacketCount;
    ++m_LostPackets;
    // A lost packet counts as standstill only if the last good one already had no pulse. The
    // controller's input needs its own zero, because m_Rpm is not copied to it on this path.
    if (m_FlywheelPeriod == 0 && CountZeroPeriod()) {
        m_Physics->m_RawRpm = 0;
    }
    m_NewRevolution = false;
    if (m_PacketCount - m_LastCrankPacket > kCrankTimeoutPackets) {
        m_CrankRpm = 0;
        m_Physics->m_CrankRpm = 0;
    }
    // The detector gets the sample it last had, so the beat interval keeps its length; skipping it
    // would shorten the interval and raise the rate.
    switch (m_DetectorInput) {
    case DetectorInput::Signal:
        m_HrDetector->AddSample(0, m_HrSignal);
        break;
    case DetectorInput::SensorLevel:
        m_HrDetector->AddSample(0, static_cast<int>(m_SensorLevel + 0.5f));
        break;
    case DetectorInput::None:
        break;
    }
    m_HeartRate = static_cast<float>(m_HrDetector->m_HeartRate);
    StepController();
    UpdateHeartIndex();
    AccumulateRunning();
}

void dynavorDecoder::DecodeWord(const DynavorPacket& p)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Each byte carries seven bits, and its eighth sits in byte 5, bit 3 for the first: 0x12
        // with that bit set is 0x92. The first byte ends up highest.
        uint32_t byte = (p[1 + i] & 0x7F) | (((p[5] >> (3 - i)) & 0x01) << 7);
        value = (value << 8) | byte;
    }
    m_WordValue = value;
}

void dynavorDecoder::DecodeMemory(const DynavorPacket& p)
{
    uint8_t bytes[7];
    for (int k = 0; k < 7; ++k)
        bytes[k] = static_cast<uint8_t>((p[1 + k] & 0x7F) | (((p[8] >> (6 - k)) & 0x01) << 7));
    if ((p[0] & 0x0F) != 1)
        return;
    for (int i = 0; i < 6; ++i) {
        // The first byte is the address and six data bytes follow. From 252 only four fit in the
        // 256-byte image; the other two are dropped.
        int address = bytes[0] + i;
        if (address > 255)
            break;
        m_MemoryImage[address] = bytes[i + 1];
    }
}

void dynavorDecoder::dispatchKeys()
{
    // Key n is bit n of the masks (keys 1..6): a mask of one key gives its number, an empty one
    // 0, several keys -1.
    auto keyOf = [](uint8_t mask) { return mask == 0 ? 0 : std::has_single_bit(mask) ? std::countr_zero(mask) : -1; };

    // Down: the key, or the mask itself for several keys at once. A new key clicks, except the
    // shift key (4) and several keys at once.
    const int pressed = keyOf(m_KeysPressed);
    if (pressed > 0 && pressed != 4)
        playClick();
    QueueKeypad({m_RiderId, true, pressed < 0 ? int(m_KeysPressed) : pressed, m_Keys});
    // Emptied after each data packet, or the same press would be queued and click again 200 times
    // a second.
    m_KeysPressed = 0;

    // Up: the key let go; several let go together give no event.
    if (const int released = keyOf(m_KeysReleased); released >= 0)
        QueueKeypad({m_RiderId, false, released, m_Keys});
    // Emptied even when several keys were let go and no event went out, so they cannot mix with
    // the next release.
    m_KeysReleased = 0;
}

void dynavorDecoder::SetGrade(float grade)
{
    m_Physics->m_Grade = grade;
}

void dynavorDecoder::SetDragFactor(float factor)
{
    Decoder::SetDragFactor(factor);
    m_Physics->SetDragFactor(factor);
}

void dynavorDecoder::SetRiderWeight(double lb)
{
    m_Physics->SetRiderWeight(lb);
}

void dynavorDecoder::SetDistance(float meters)
{
    // Both have to move: the next packet copies the controller's miles over the decoder's and
    // would undo a change made only here.
    Decoder::SetDistance(meters);
    m_Physics->SetDistance(meters);
}

bool dynavorDecoder::IsPaused()
{
    return m_Physics->m_Paused;
}

void dynavorDecoder::SetPaused(bool paused)
{
    if (paused)
        m_Physics->Pause();
    else
        m_Physics->Resume();
}

double dynavorDecoder::GetBrakeWatts()
{
    return m_Physics->GetErgoEstimate();
}
