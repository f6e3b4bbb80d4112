/*
 * Supplies a rider's figure with values, falling back to defaults while no rider is attached, and
 * sets up a slot's number, lane and lap times, whose array grows on demand.
 */
#include "app/raceslot.h"

#include "ride/kadrixbase.h"

#include <algorithm>

float RiderFigureAdapter::GetHeight() const
{
    return rider ? rider->m_Height : Rider::kDefaultHeight;
}

float RiderFigureAdapter::GetWeight() const
{
    return rider ? rider->m_Weight : Rider::kDefaultWeight;
}

uint32_t RiderFigureAdapter::GetColor() const
{
    return rider ? rider->GetColor() : 0xFFFFFFFFu;
}

bool RiderFigureAdapter::IsPacer() const
{
    return rider && rider->IsPacer();
}

void RiderSlot::Init(int index)
{
    // Set first, because both defaults below are chosen by m_Number.
    m_Number = index + 1;
    m_SideSign = DefaultSideSign();
    m_Lane = m_TargetLane = DefaultLane();
}

void RiderSlot::InitLaps(int laps)
{
    m_LapCapacity = std::max(laps, 1);
    m_LapTimes.assign(size_t(m_LapCapacity + kLapSpare), 0);
}

bool RiderSlot::SetLapTime(int index, int ms)
{
    if (index < 0) {
        return false;
    }
    if (index >= m_LapCapacity) {
        // Room for the index and beyond it, the spare entries included; the times so far stay.
        m_LapCapacity = index + 8;
        // Index 3 at capacity 3 gives capacity 11 and 15 entries. Growing may move the array, so
        // pointers taken earlier from LapTimes() become invalid.
        m_LapTimes.resize(size_t(m_LapCapacity + kLapSpare), 0);
    }
    m_LapTimes[size_t(index)] = ms;
    return true;
}

int RiderSlot::LapTime(int index) const
{
    return index >= 0 && size_t(index) < m_LapTimes.size() ? m_LapTimes[size_t(index)] : 0;
}
