/*
 * Turns the polled state of an SDL controller into a queue of changes. openFirst and reacquire
 * both go through openIndex, which records the handle, id, GUID and starting state; read then
 * drains m_pending and has collect compare SDL's state with the stored one only when that queue is
 * empty. VirtualJoystick works at the other end, setting the state SDL reports for a device it
 * attaches itself.
 */
#include "platform/window/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform::window {
namespace {

bool ready()
{
    // The static runs SDL_InitSubSystem once; a failure is remembered too and not retried.
    static const bool initialised = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return initialised;
}

uint32_t axisValue(int16_t v)
{
    // Shifts the signed range up by 0x8000: -32768 gives 0, 0 gives 0x8000, 32767 gives 0xFFFF.
    return uint32_t(int32_t(v) + 0x8000);
}

bool isTaken(const std::vector<int32_t>& taken, int32_t id)
{
    return std::find(taken.begin(), taken.end(), id) != taken.end();
}

} // namespace

std::unique_ptr<Joystick> Joystick::openFirst(const std::vector<int32_t>& taken)
{
    if (!ready()) {
        return nullptr;
    }
    SDL_JoystickUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (isTaken(taken, SDL_JoystickGetDeviceInstanceID(i))) {
            continue;
        }
        std::unique_ptr<Joystick> joystick(new Joystick);
        if (joystick->openIndex(i)) {
            return joystick;
        }
    }
    return nullptr;
}

bool Joystick::openIndex(int deviceIndex)
{
    SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
    if (!j) {
        return false;
    }
    m_joystick = j;
    m_id = SDL_JoystickInstanceID(j);
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(j);
    std::memcpy(m_guid, guid.data, sizeof m_guid);
    // What the controller holds now is where the changes start from.
    m_axes[0] = axisValue(SDL_JoystickGetAxis(j, 0));
    m_axes[1] = axisValue(SDL_JoystickGetAxis(j, 1));
    for (int b = 0; b < kButtons; ++b) {
        m_buttons[b] = SDL_JoystickGetButton(j, b) != 0;
    }
    m_pending.clear();
    return true;
}

Joystick::~Joystick()
{
    if (m_joystick) {
        SDL_JoystickClose(m_joystick);
    }
}

bool Joystick::attached() const
{
    SDL_JoystickUpdate();
    return m_joystick && SDL_JoystickGetAttached(m_joystick);
}

bool Joystick::reacquire(const std::vector<int32_t>& taken)
{
    if (attached()) {
        return true;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // Two controllers of one model can have the same GUID, so a match alone may be another
        // reader's controller; `taken` keeps those out.
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        if (std::memcmp(guid.data, m_guid, sizeof m_guid) != 0 || isTaken(taken, SDL_JoystickGetDeviceInstanceID(i))) {
            continue;
        }
        // openIndex overwrites m_joystick on success and leaves it alone on failure, so the old
        // handle is kept here and closed only after the new one is open.
        SDL_Joystick* old = m_joystick;
        if (openIndex(i)) {
            SDL_JoystickClose(old);
            return true;
        }
    }
    return false;
}

void Joystick::collect()
{
    SDL_JoystickUpdate();
    if (!m_joystick || !SDL_JoystickGetAttached(m_joystick)) {
        return;
    }
    auto push = [&](JoystickEvent e) {
        if (m_pending.size() == kBufferSize) {
            m_pending.pop_front();
        }
        m_pending.push_back(e);
    };
    for (int a = 0; a < 2; ++a) {
        const uint32_t v = axisValue(SDL_JoystickGetAxis(m_joystick, a));
        if (v != m_axes[a]) {
            m_axes[a] = v;
            push({a == 0 ? JoystickEvent::Kind::AxisX : JoystickEvent::Kind::AxisY, 0, v});
        }
    }
    const int buttons = std::min(SDL_JoystickNumButtons(m_joystick), kButtons);
    for (int b = 0; b < buttons; ++b) {
        const bool down = SDL_JoystickGetButton(m_joystick, b) != 0;
        if (down != m_buttons[b]) {
            m_buttons[b] = down;
            push({JoystickEvent::Kind::Button, b, down ? 0x80u : 0u});
        }
    }
}

int Joystick::read(JoystickEvent* out, int max)
{
    // Leftovers come first: with 25 changes pending and max 10, calls return 10, 10 and 5, and
    // only the next one polls again.
    if (m_pending.empty()) {
        collect();
    }
    int n = 0;
    while (n < max && !m_pending.empty()) {
        out[n++] = m_pending.front();
        m_pending.pop_front();
    }
    return n;
}

void Joystick::flush()
{
    // Collecting first moves m_axes and m_buttons up to the present; clearing alone would let the
    // next read report changes made before the flush.
    collect();
    m_pending.clear();
}

// --- VirtualJoystick -------------------------------------------------------------------------

VirtualJoystick::VirtualJoystick()
{
    if (!ready()) {
        return;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, Joystick::kButtons, 0);
    if (index < 0) {
        return;
    }
    m_joystick = SDL_JoystickOpen(index);
    m_id = m_joystick ? SDL_JoystickInstanceID(m_joystick) : -1;
}

VirtualJoystick::~VirtualJoystick()
{
    unplug();
}

void VirtualJoystick::setAxis(int axis, int16_t value)
{
    if (m_joystick) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
}

void VirtualJoystick::setButton(int button, bool down)
{
    if (m_joystick) {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
}

void VirtualJoystick::unplug()
{
    if (!m_joystick) {
        return;
    }
    // Detaching takes a device index, which shifts as controllers come and go, so it is looked up
    // from the lasting instance id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == m_id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    SDL_JoystickUpdate();
}

} // namespace platform::window
