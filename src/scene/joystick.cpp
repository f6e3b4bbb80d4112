/*
 * Turns controller events into held state bits and reports the keys mapped to them. Open takes a
 * device that no reader in the shared list holds and joins the list, Poll drains its events
 * through apply, and Close undoes Open. List and readers point at each other, so whichever goes
 * first unhooks itself from the other.
 */
#include "scene/joystick.h"

#include <algorithm>

using platform::window::JoystickEvent;

JoystickList::~JoystickList()
{
    // Close takes the reader out of m_Readers, which is what ends this loop. The list pointer is
    // cleared after that, since Close needs it.
    while (!m_Readers.empty()) {
        JoystickReader* reader = m_Readers.back();
        reader->Close();
        reader->m_List = nullptr;
    }
}

std::vector<int32_t> JoystickList::TakenIds() const
{
    std::vector<int32_t> ids;
    for (const JoystickReader* r : m_Readers) {
        if (r->m_Device) {
            ids.push_back(r->m_Device->id());
        }
    }
    return ids;
}

JoystickReader::JoystickReader(JoystickList& list) : m_List(&list) {}

JoystickReader::~JoystickReader()
{
    Close();
}

bool JoystickReader::Open()
{
    // Closing first frees this reader's own controller, so it can be chosen again.
    Close();
    if (!m_List) {
        return false;
    }
    m_Device = platform::window::Joystick::openFirst(m_List->TakenIds());
    if (!m_Device) {
        return false;
    }
    m_States = 0;
    m_List->m_Readers.push_back(this);
    return true;
}

void JoystickReader::Close()
{
    m_Device.reset();
    m_States = 0;
    if (m_List) {
        auto& readers = m_List->m_Readers;
        readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
    }
}

void JoystickReader::Map(int bit, uint32_t key)
{
    if (bit >= 0 && bit < kStates) {
        m_Map[bit] = key;
    }
}

uint32_t JoystickReader::apply(const JoystickEvent& e)
{
    const uint32_t before = m_States;
    auto setIf = [&](int bit, bool on) {
        m_States = on ? m_States | 1u << bit : m_States & ~(1u << bit);
    };
    switch (e.kind) {
    case JoystickEvent::Kind::AxisX:
        // 0x3FFF counts as low and 0xC001 as high; from 0x4000 to 0xC000 both bits are clear.
        setIf(kAxisXLow, e.value <= kLowEnd);
        setIf(kAxisXHigh, e.value > kHighEnd);
        break;
    case JoystickEvent::Kind::AxisY:
        setIf(kAxisYLow, e.value <= kLowEnd);
        setIf(kAxisYHigh, e.value > kHighEnd);
        break;
    case JoystickEvent::Kind::Button:
        if (e.button >= 0 && e.button < kStates) {
            setIf(e.button, e.value != 0);
        }
        break;
    }
    return m_States & ~before;
}

uint32_t JoystickReader::Poll()
{
    if (!m_Device) {
        return 0;
    }
    if (!m_Device->attached()) {
        m_States = 0;
        std::vector<int32_t> others = m_List ? m_List->TakenIds() : std::vector<int32_t>{};
        // This reader's own controller is in the taken list too, and must not be ruled out when it
        // comes back.
        others.erase(std::remove(others.begin(), others.end(), m_Device->id()), others.end());
        if (!m_Device->reacquire(others)) {
            return 0;
        }
        m_Device->flush();
    }
    uint32_t wentDown = 0;
    JoystickEvent batch[kBatch];
    int n = 0;
    // A full batch may mean that more is waiting; a shorter one ends the reading.
    do {
        n = m_Device->read(batch, kBatch);
        for (int i = 0; i < n; ++i) {
            wentDown |= apply(batch[i]);
        }
    } while (n == kBatch);
    // wentDown keeps a button that was pressed and released between two polls, which m_States no
    // longer shows.
    const uint32_t bits = wentDown | m_States;
    uint32_t keys = 0;
    for (int bit = 0; bit < kStates; ++bit) {
        if (bits & 1u << bit) {
            keys |= m_Map[bit];
        }
    }
    return keys;
}
