/*
 * Runs the clock, the recording and the figures that the kinds of rider share. Update measures the
 * tick, runs the kind's Step and then takes a sample if one is due, so the sample holds this
 * tick's values. m_NextSampleTime is both the sampling schedule and the finish mark: ClearSamples
 * sets it to 1, Start to the first due time and Finish to kFinished, which stops the sampling.
 * Samples sit in a list of chunks, with gearing and calories in columns that grow by one entry per
 * new sample. The figures are read from the decoder and are 0 when there is none.
 */
#include "ride/kadrixbase.h"

#include "foundation/fasttimer.h"
#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/riderhooks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kMphToKmh = 1.609344f;
constexpr float kMphToMetresPerSecond = 0.44704f;

// The integer part of x + 0.5 (toward zero), as the program rounds its figures.
int rounded(float x) { return static_cast<int>(x + 0.5f); }

// A rounded value held to 0..limit, so that neither a negative nor a huge value wraps around
// when it is stored in a byte or a 16-bit field.
int roundedWithin(float x, int limit) { return std::clamp(rounded(std::max(x, 0.0f)), 0, limit); }

} // namespace

KadrixBase::KadrixBase(const RiderCourse* course, const RiderPrefs* prefs) : m_RiderCourse(course), m_RiderPrefs(prefs)
{
    // Both ticks start at the present time, so the first Update measures from construction instead
    // of from 0.
    m_LastTick = m_PrevTick = platform::sys::nowMs();
    std::strcpy(m_SpriteName, "Tallred.sac");
    m_Timer = std::make_unique<AverageTimer>("KadrixBase");
    ClearSamples();
}

KadrixBase::~KadrixBase() { DeleteChunks(); }

Decoder* KadrixBase::GetDecoder() const { return m_Source ? m_Source->m_Decoder : nullptr; }

// ---------------------------------------------------------------------------------------------
// The ride

void KadrixBase::Reset()
{
    m_Grade = 0.0f;
    m_PedalStep = 0.0f;
    // Also sets m_NextSampleTime back to 1, so a finished rider counts as running again.
    ClearSamples();
    if (m_Source)
        m_Source->reset();
}

bool KadrixBase::Update(uint32_t raceTime, bool /*over*/)
{
    m_PrevTick = m_LastTick;
    m_LastTick = platform::sys::nowMs();
    // Unsigned subtraction gives the right interval even when the 32-bit clock wraps. A clock that
    // steps back a little gives a huge value, which the limit below turns into 0.
    m_TickMs = m_LastTick - m_PrevTick;
    if (m_TickMs > kLongestTick)
        m_TickMs = 0;
    m_RaceTime = raceTime;
    const bool result = Step();
    // Before the start the race time is 0 and the due time at least 1, and after the finish
    // nothing exceeds kFinished, so no sample is taken in either state.
    if (m_RaceTime > m_NextSampleTime) {
        m_NextSampleTime += kSampleInterval;
        // With a sample due at 500, a tick at 520 sets the next due time to 528. A tick at 600
        // would leave 528 in the past, so the due time moves to 601, just after the race time.
        if (m_NextSampleTime <= m_RaceTime)
            m_NextSampleTime = m_RaceTime + 1;
        RecordSample();
    }
    return result;
}

void KadrixBase::Start()
{
    m_StartTime = localSystemTime();
    RecordSample();
    m_NextSampleTime = kFirstSampleTime;
    if (m_Source)
        m_Source->start();
}

void KadrixBase::Finish(int lapCount, int* lapTimes)
{
    if (Decoder* d = GetDecoder())
        d->m_Finished = true;
    WriteRaceLog(lapCount, lapTimes);
    // The closing sample rewrites the newest one if that already has this race time. The source is
    // stopped only after the log row and this sample are taken.
    RecordSample();
    m_NextSampleTime = kFinished;
    if (m_Source)
        m_Source->stop();
}

void KadrixBase::FinishIfRunning(int lapCount, int* lapTimes)
{
    // Calling Finish directly a second time would run the log and the closing sample again; this
    // test keeps them to one per ride.
    if (m_NextSampleTime != kFinished)
        Finish(lapCount, lapTimes);
}

const char* KadrixBase::GetSpriteName()
{
    if (m_Female)
        return m_RiderIndex ? "Tallfem2.sac" : "Tallfem.sac";
    return m_RiderIndex ? "Tallgrn.sac" : "Tallred.sac";
}

void KadrixBase::SetGrade(float percent)
{
    m_Grade = std::clamp(percent, -25.0f, 25.0f);
    if (Decoder* d = GetDecoder())
        d->SetGrade(m_Grade);
}

float KadrixBase::GetSpeedMs()
{
    const Decoder* d = GetDecoder();
    // 20 mph gives 20 x 1.609344 x 1000 / 3600 = 8.94 m/s.
    return d ? d->m_Speed * kMphToKmh * 1000.0f / 3600.0f : 0.0f;
}

void KadrixBase::SetDistance(float metres)
{
    if (Decoder* d = GetDecoder())
        d->SetDistance(metres);
}

// Goes through the virtual SetDistance, so a replay also moves back to the sample time of distance
// 0.
void KadrixBase::ResetDistance() { SetDistance(0.0f); }

// The qualified name skips an override of ResetDistance, but the SetDistance call inside it is
// still dispatched to the kind.
void KadrixBase::ZeroDistance() { KadrixBase::ResetDistance(); }

void KadrixBase::SetWind(float kmh)
{
    if (Decoder* d = GetDecoder())
        d->m_WindSetting = kmh * 0.621371192f;
}

int KadrixBase::SetRiderIndex(int index)
{
    m_RiderIndex = index > 1 ? 1 : index;
    return m_RiderIndex;
}

void KadrixBase::SyncFrom(KadrixBase* other)
{
    Decoder* mine = GetDecoder();
    const Decoder* theirs = other ? other->GetDecoder() : nullptr;
    // Only the speed fraction is taken over; distance, cadence and power stay as they are, and
    // nothing changes unless both riders have a decoder.
    if (mine && theirs)
        mine->m_SpeedFraction = theirs->m_SpeedFraction;
}

bool KadrixBase::WriteRaceLog(int lapCount, int* lapTimes)
{
    const bool wanted = m_RiderPrefs ? m_RiderPrefs->WriteCsv() : true;
    // IsRealTrainer is false in this class, so only a kind that overrides it gets a row.
    if (!wanted || !IsRealTrainer())
        return false;
    RaceLogRow row;
    row.name = m_Name;
    row.start = m_StartTime;
    row.age = m_Age;
    row.weight = GetWeightInUnits();
    row.finishMs = m_RaceTime;
    if (m_RiderCourse) {
        row.course = m_RiderCourse->CourseName();
        row.lapLength = m_RiderCourse->GetLength();
        row.laps = m_RiderCourse->GetLaps();
        row.raceLength = m_RiderCourse->GetRaceLength();
    }
    row.averageSpeed = GetAverageSpeed();
    row.peakSpeed = GetPeakSpeed();
    row.averageWatts = GetAverageWatts();
    row.peakWatts = GetPeakWatts();
    row.averageHeartRate = GetAverageHeartRate();
    row.peakHeartRate = GetPeakHeartRate();
    row.averageRpm = GetAverageRpm();
    row.peakRpm = GetPeakRpm();
    if (const Decoder* d = GetDecoder()) {
        row.distance = d->m_Meters;
        row.calories = d->m_Calories;
    }
    row.lapCount = lapCount;
    row.lapTimes = lapTimes;
    return writeRaceLog(row);
}

// ---------------------------------------------------------------------------------------------
// The recording

void KadrixBase::DeleteChunks()
{
    // The loop relies on the deletion of a chunk taking its link out of the list, so that first()
    // then gives the next one.
    while (PerfPointChunk* chunk = m_Chunks.first())
        delete chunk;
}

void KadrixBase::ClearSamples()
{
    DeleteChunks();
    // The open chunk, the lookup chunk and the newest point all lead into the deleted chunks, so
    // they are cleared with them.
    m_OpenChunk = nullptr;
    m_LookupChunk = nullptr;
    m_LookupIndex = 0;
    // kFinished makes the next lookup rewind to the first chunk.
    m_LookupTime = kFinished;
    m_NextSampleTime = 1;
    m_CurrentPoint = nullptr;
    m_Gearing.clear();
    m_CalorieTotals.clear();
}

void KadrixBase::NextPerfPoint()
{
    if (!m_OpenChunk) {
        auto* chunk = new PerfPointChunk(PerfPointChunk::kCapacity);
        m_Chunks.addTail(chunk->m_Link);
        m_OpenChunk = chunk;
    }
    m_CurrentPoint = &m_OpenChunk->m_Points[static_cast<size_t>(m_OpenChunk->m_Used++)];
    // A full chunk only stops being the open one; it stays in the list and m_CurrentPoint still
    // points into it. The next chunk is made when a sample needs it.
    if (m_OpenChunk->IsFull())
        m_OpenChunk = nullptr;
}

void KadrixBase::FillSample(PerfPoint& p)
{
    p.time = m_RaceTime;
    // Hundredths of a percent in 16 bits, so 2.5 is stored as 250; KadPerf divides by 100 again.
    p.grade = static_cast<int16_t>(std::clamp(static_cast<int>(GetGrade() * 100.0f + 0.5f), -32768, 32767));
    const Decoder* d = GetDecoder();
    if (!d)
        return;
    // A heart rate of 300 is stored as 255, where a bare cast to a byte would give 44.
    p.heartRate = static_cast<uint8_t>(roundedWithin(d->m_HeartRate, 255));
    p.watts = static_cast<uint16_t>(roundedWithin(d->m_Watts, 65535));
    // The same limit as in GetRpm: the cadence counts only while the crank-pulse value is above
    // 20.
    p.cadence = d->m_CrankRpm > 20.0f ? static_cast<uint8_t>(roundedWithin(d->m_Rpm, 255)) : 0;
    p.speed = d->m_SpeedFraction;
    p.ataLeft = static_cast<uint8_t>(d->m_AtaLeft);
    p.ataRight = static_cast<uint8_t>(d->m_AtaRight);
    p.distance = d->m_Meters / 1000.0f;
    p.torqlineRight = static_cast<uint8_t>(rounded(d->m_TorqlineRight));
    p.torqlineLeft = static_cast<uint8_t>(rounded(d->m_TorqlineLeft));
    p.splitLeft = static_cast<uint8_t>(rounded(d->m_SplitLeft));
    p.splitRight = static_cast<uint8_t>(rounded(d->m_SplitRight));
}

void KadrixBase::RecordSample()
{
    if (!m_Recording)
        return;
    // A sample older than the newest is refused, since GetPerfPointAt and the replay's search
    // count on ascending times.
    if (m_CurrentPoint && m_RaceTime < m_CurrentPoint->time)
        return;
    const bool fresh = !m_CurrentPoint || m_RaceTime != m_CurrentPoint->time;
    if (fresh)
        NextPerfPoint();
    FillSample(*m_CurrentPoint);
    FillPedalBars();
    // A rewritten sample already has its gearing and calorie entries; adding more would shift both
    // columns against the samples.
    if (!fresh)
        return;
    m_GearingEntry = {static_cast<uint8_t>(GetGear()), static_cast<uint8_t>(GetFrontTeeth()),
                      static_cast<uint8_t>(GetRearTeeth()), 0};
    m_Gearing.push_back(m_GearingEntry.Word());
    const Decoder* d = GetDecoder();
    m_CalorieTotals.push_back(d ? d->m_Calories : 0.0f);
}

void KadrixBase::CopyFrom(KadrixBase* other)
{
    // This rider's recording is emptied before the copying begins, so other has to be a different
    // rider. m_CurrentPoint stays null, so the next RecordSample adds a sample and leaves the
    // copied ones as they are.
    ClearSamples();
    if (!other)
        return;
    PerfPointChunk* last = nullptr;
    for (auto* node = other->m_Chunks.firstNode(); node; node = node->nextNode()) {
        const PerfPointChunk* source = node->owner();
        // Each chunk is copied with its own capacity and fill level, so the two riders share no
        // sample memory.
        auto* copy = new PerfPointChunk(source->m_Capacity);
        copy->m_Used = source->m_Used;
        std::copy_n(source->m_Points.get(), source->m_Used, copy->m_Points.get());
        m_Chunks.addTail(copy->m_Link);
        last = copy;
    }
    // A last chunk with room left goes on being filled; a full one makes the next sample open a
    // new chunk.
    m_OpenChunk = last && !last->IsFull() ? last : nullptr;
    m_CalorieTotals = other->m_CalorieTotals;
    m_Gearing = other->m_Gearing;
    m_Recording = other->m_Recording;
    // The schedule comes along too, so the copy of a finished rider's recording marks this rider
    // as finished as well.
    m_NextSampleTime = other->m_NextSampleTime;
}

bool KadrixBase::ExportPerfPoints(std::vector<PerfPoint>& out)
{
    out.clear();
    size_t count = 0;
    for (auto* node = m_Chunks.firstNode(); node; node = node->nextNode())
        count += static_cast<size_t>(node->owner()->m_Used);
    if (count == 0)
        return false;
    out.reserve(count);
    for (auto* node = m_Chunks.firstNode(); node; node = node->nextNode()) {
        const PerfPointChunk* chunk = node->owner();
        out.insert(out.end(), chunk->m_Points.get(), chunk->m_Points.get() + chunk->m_Used);
    }
    return true;
}

bool KadrixBase::ExportGearing(std::vector<uint32_t>& out)
{
    // Entry i belongs to point i of ExportPerfPoints, since RecordSample adds one to each column
    // per new sample.
    out = m_Gearing.toVector();
    return !out.empty();
}

bool KadrixBase::ExportCalories(std::vector<float>& out)
{
    out = m_CalorieTotals.toVector();
    return !out.empty();
}

const PerfPoint* KadrixBase::GetPerfPointAt(uint32_t t)
{
    // The lookup resumes where the previous call stopped. With samples at 500, 528 and 556, asking
    // for 510 returns 528 and then 530 returns 556. Asking for 520 after that lies before the
    // passed 528, so the search rewinds and returns 528 again.
    if (t < m_LookupTime || !m_LookupChunk) {
        m_LookupChunk = m_Chunks.first();
        m_LookupIndex = 0;
        m_LookupTime = 0;
    }
    while (m_LookupChunk) {
        for (; m_LookupIndex < m_LookupChunk->m_Used; ++m_LookupIndex) {
            const PerfPoint* p = &m_LookupChunk->m_Points[static_cast<size_t>(m_LookupIndex)];
            // m_LookupTime is the time of the last sample passed, or 0 after a rewind. The cursor
            // does not advance on a hit, so asking for the same time again gives the same sample.
            if (p->time >= t && t > m_LookupTime)
                return p;
            m_LookupTime = p->time;
        }
        PerfPointChunk* next = m_LookupChunk->m_Link.nextOwner();
        if (!next)
            break; // the cursor stays on the last chunk
        m_LookupChunk = next;
        m_LookupIndex = 0;
    }
    // With no match the caller gets an empty sample and never null.
    return &m_EmptyPoint;
}

int KadrixBase::GetChunkCount()
{
    int n = 0;
    for (auto* node = m_Chunks.firstNode(); node; node = node->nextNode())
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Averages, peaks and the other figures of the decoder

namespace {

// The decoder's speeds are in mph; 20 becomes 32.2 in metric units.
float unitsSpeed(float mph) { return g_metricUnits ? mph * kMphToKmh : mph; }

// A field of the decoder, or 0 without one.
template <class T>
T field(const Decoder* d, T Decoder::*member)
{
    return d ? d->*member : T{};
}

// A minimum, maximum or average the decoder keeps for its ride summary, or 0 without a decoder.
float summaryField(Decoder* d, float RideSummary::*member)
{
    if (!d)
        return 0.0f;
    // MakeSummary runs on each call, so the value read is not left over from an earlier one.
    d->MakeSummary();
    return d->m_Summary.*member;
}

} // namespace

float KadrixBase::GetAverageSpeed() { return unitsSpeed(field(GetDecoder(), &Decoder::m_AvgSpeed)); }
float KadrixBase::GetPeakSpeed() { return unitsSpeed(field(GetDecoder(), &Decoder::m_PeakSpeed)); }
int KadrixBase::GetAverageWatts() { return rounded(field(GetDecoder(), &Decoder::m_AvgWatts)); }
int KadrixBase::GetAverageHeartRate() { return rounded(field(GetDecoder(), &Decoder::m_AvgHeartRate)); }
int KadrixBase::GetAverageRpm() { return rounded(field(GetDecoder(), &Decoder::m_AvgRpm)); }
int KadrixBase::GetPeakWatts() { return rounded(field(GetDecoder(), &Decoder::m_PeakWatts)); }
int KadrixBase::GetPeakHeartRate() { return rounded(field(GetDecoder(), &Decoder::m_PeakHeartRate)); }
int KadrixBase::GetPeakRpm() { return rounded(field(GetDecoder(), &Decoder::m_PeakRpm)); }
float KadrixBase::GetAverageSpeedMph() { return field(GetDecoder(), &Decoder::m_AvgSpeed); }
float KadrixBase::GetAverageTorqline() { return field(GetDecoder(), &Decoder::m_AvgTorqline); }
float KadrixBase::GetAverageLeftTorqline() { return field(GetDecoder(), &Decoder::m_AvgTorqlineLeft); }
float KadrixBase::GetAverageRightTorqline() { return field(GetDecoder(), &Decoder::m_AvgTorqlineRight); }

float KadrixBase::GetAverageSpeedKmh() const { return field(GetDecoder(), &Decoder::m_AvgSpeed) * kMphToKmh; }
float KadrixBase::GetPeakSpeedKmh() const { return field(GetDecoder(), &Decoder::m_PeakSpeed) * kMphToKmh; }
float KadrixBase::GetPeakSpeedMph() const { return field(GetDecoder(), &Decoder::m_PeakSpeed); }
float KadrixBase::GetSpeedMph() const { return field(GetDecoder(), &Decoder::m_Speed); }
float KadrixBase::GetSpeedKmh() const { return field(GetDecoder(), &Decoder::m_Speed) * kMphToKmh; }
float KadrixBase::GetSpeedFraction() const { return field(GetDecoder(), &Decoder::m_SpeedFraction); }
int KadrixBase::GetWatts() const { return rounded(field(GetDecoder(), &Decoder::m_Watts)); }
int KadrixBase::GetHeartRate() const { return rounded(field(GetDecoder(), &Decoder::m_HeartRate)); }
float KadrixBase::GetCalories() const { return field(GetDecoder(), &Decoder::m_Calories); }
float KadrixBase::GetHeartIndex() const { return field(GetDecoder(), &Decoder::m_HeartIndex); }
float KadrixBase::GetDistanceKm() const { return field(GetDecoder(), &Decoder::m_Meters) / 1000.0f; }
float KadrixBase::GetDistanceMiles() const { return field(GetDecoder(), &Decoder::m_Miles); }
float KadrixBase::GetDistanceMetres() const { return field(GetDecoder(), &Decoder::m_Meters); }
int KadrixBase::GetRpm() const
{
    const Decoder* d = GetDecoder();
    return d && d->m_CrankRpm > 20.0f ? rounded(d->m_Rpm) : 0;
}
float KadrixBase::GetLeftTorqline() const { return field(GetDecoder(), &Decoder::m_TorqlineLeft); }
float KadrixBase::GetRightTorqline() const { return field(GetDecoder(), &Decoder::m_TorqlineRight); }
float KadrixBase::GetLeftSplit() const { return field(GetDecoder(), &Decoder::m_SplitLeft); }
float KadrixBase::GetRightSplit() const { return field(GetDecoder(), &Decoder::m_SplitRight); }
int KadrixBase::GetLeftAta() const { return field(GetDecoder(), &Decoder::m_AtaLeft); }
int KadrixBase::GetRightAta() const { return field(GetDecoder(), &Decoder::m_AtaRight); }

bool KadrixBase::IsCommunicating() const { return m_Source && m_Source->m_Communicating; }

int KadrixBase::GetMinRpm() { return rounded(summaryField(GetDecoder(), &RideSummary::minCadence)); }
float KadrixBase::GetMinWatts() { return summaryField(GetDecoder(), &RideSummary::minPower); }
float KadrixBase::GetMinHeartRate() { return summaryField(GetDecoder(), &RideSummary::minHeartRate); }
// The summary's minimum speed is in m/s, unlike the decoder's average and peak speeds, which are
// in mph: 8.94 becomes 20 mph.
float KadrixBase::GetMinSpeed() { return summaryField(GetDecoder(), &RideSummary::minSpeed) / kMphToMetresPerSecond; }
float KadrixBase::GetMinTorqline() { return summaryField(GetDecoder(), &RideSummary::minTorqline); }
float KadrixBase::GetMaxTorqline() { return summaryField(GetDecoder(), &RideSummary::maxTorqline); }
float KadrixBase::GetMinLeftTorqline() { return summaryField(GetDecoder(), &RideSummary::minTorqlineLeft); }
float KadrixBase::GetMaxLeftTorqline() { return summaryField(GetDecoder(), &RideSummary::maxTorqlineLeft); }
float KadrixBase::GetMinRightTorqline() { return summaryField(GetDecoder(), &RideSummary::minTorqlineRight); }
float KadrixBase::GetMaxRightTorqline() { return summaryField(GetDecoder(), &RideSummary::maxTorqlineRight); }
float KadrixBase::GetMinLeftSplit() { return summaryField(GetDecoder(), &RideSummary::minSplitLeft); }
float KadrixBase::GetMaxLeftSplit() { return summaryField(GetDecoder(), &RideSummary::maxSplitLeft); }
float KadrixBase::GetAverageLeftSplit() { return summaryField(GetDecoder(), &RideSummary::avgSplitLeft); }
float KadrixBase::GetMinRightSplit() { return summaryField(GetDecoder(), &RideSummary::minSplitRight); }
float KadrixBase::GetMaxRightSplit() { return summaryField(GetDecoder(), &RideSummary::maxSplitRight); }
float KadrixBase::GetAverageRightSplit() { return summaryField(GetDecoder(), &RideSummary::avgSplitRight); }
float KadrixBase::GetMinLeftAta() { return summaryField(GetDecoder(), &RideSummary::minAtaLeft); }
float KadrixBase::GetMaxLeftAta() { return summaryField(GetDecoder(), &RideSummary::maxAtaLeft); }
float KadrixBase::GetAverageLeftAta() { return summaryField(GetDecoder(), &RideSummary::avgAtaLeft); }
float KadrixBase::GetMinRightAta() { return summaryField(GetDecoder(), &RideSummary::minAtaRight); }
float KadrixBase::GetMaxRightAta() { return summaryField(GetDecoder(), &RideSummary::maxAtaRight); }
float KadrixBase::GetAverageRightAta() { return summaryField(GetDecoder(), &RideSummary::avgAtaRight); }
