#pragma once
// The decoder of the real ergometer: takes one checked, descrambled packet at a time. A data
// packet yields the raw fields, the cadence and heart-rate signals; it steps the brake controller,
// copies the controller's speed, power, distance, time and calories into the value block, feeds
// the pedal-stroke analyser and the heart-rate detector, accumulates the statistics and queues
// the handlebar keys' events (Decoder::TakeKeypadEvents). Word and memory packets are stored.

#include "foundation/filters.h"
#include "foundation/logger.h"
#include "ride/decoder.h"

#include <cstdint>
#include <memory>

class Bike;
class HeartRateDetector;
class Physics;

class dynavorDecoder : public Decoder {
public:
    static constexpr int kStrokeSegments = 72;
    static constexpr uint32_t kZeroPeriodLimit = 511; // about 2.56 s without a flywheel pulse
    static constexpr uint32_t kMinCrankPackets = 20;
    static constexpr uint32_t kCrankTimeoutPackets = 800;

    // The bike and the controller are not owned; the User is required.
    dynavorDecoder(Bike* bike, Physics* physics, void* course, User* user, int riderId);
    ~dynavorDecoder() override;

    void Decode(const DynavorPacket& packet, int) override;
    // A packet the line damaged (the link could frame it but not read it): its 5 ms still pass.
    // The packet count, the heart-rate detector and the brake controller move on one packet with
    // the last values held, so that a bad line does not shorten the ride or quicken the pulse.
    void DecodeLost();
    uint32_t LostPackets() const { return m_LostPackets; }
    void SetGrade(float grade) override;
    void SetDragFactor(float factor) override;
    void SetRiderWeight(double lb) override;
    void SetDistance(float meters) override;
    bool IsPaused() override;
    void SetPaused(bool paused) override;
    double GetBrakeWatts() override;

    // The packet's keypad events into the queue: one down event on every data packet (0 when no
    // key came), one up event for a single key let go (0 when none was).
    void dispatchKeys();
    // The ride's start: the packet count and the last crank-pulse mark restart together.
    void StartPacketCount();
    // Takes the bike's gear inches (rounded), front and rear teeth into the value block.
    void UpdateGearFields();

    HeartRateDetector* GetHeartRateDetector() const { return m_HrDetector.get(); }
    bool AltLayout() const { return m_AltLayout; }
    uint8_t AltHeartByte() const { return m_AltHeartByte; }
    uint16_t AltVolts() const { return m_AltVolts; }
    const uint8_t* MemoryImage() const { return m_MemoryImage; }
    uint32_t ZeroPeriodCount() const { return m_ZeroPeriodCount; }
    uint32_t MaxZeroPeriodCount() const { return m_MaxZeroPeriodCount; }
    double HrStrength() const { return m_HrStrength; }
    float SensorLevel() const { return m_SensorLevel; }
    double SensorStrength() const { return m_SensorStrength; }

    // A short click kept in memory as a RIFF WAVE (mono, 11025 Hz, 8 bit).
    static const uint8_t* KeyClickSound(size_t* size);

private:
    void DecodeData(const DynavorPacket& p);
    void DecodeWord(const DynavorPacket& p);
    void DecodeMemory(const DynavorPacket& p);
    // One more packet of a standing flywheel: true once the wheel counts as stopped (speed and
    // cadence 0).
    bool CountZeroPeriod();
    // One step of the brake controller with its inputs as set, and its figures read back.
    void StepController();
    // The statistics and distance of a running ride, after each packet.
    void AccumulateRunning();

    // What the heart-rate detector took from the last data packet, held for a lost one.
    enum class DetectorInput { None, Signal, SensorLevel };

    Physics* m_Physics;
    Bike* m_Bike;
    double m_Vdd = 5.0;
    LPFilter m_VoltsFilter{50};
    LPFilter m_SensorLevelFilter{50};
    signalStrengthMeter m_HrSignalMeter{200};
    signalStrengthMeter m_SensorLevelMeter{200};
    std::unique_ptr<HeartRateDetector> m_HrDetector;
    bool m_AltLayout = false;
    uint8_t m_AltHeartByte = 0;
    uint16_t m_AltVolts = 0;
    uint8_t m_MemoryImage[256] = {};
    uint32_t m_LastCrankPacket = 0;
    uint32_t m_ZeroPeriodCount = 0;
    uint32_t m_MaxZeroPeriodCount = 0;
    double m_HrStrength = 0;
    float m_SensorLevel = 0;
    double m_SensorStrength = 0;
    float m_WeightLb = 0;
    RepeatedEntry m_UnknownFormats; // packets of unknown formats, logged bounded
    DetectorInput m_DetectorInput = DetectorInput::None;
    uint32_t m_LostPackets = 0;
};
