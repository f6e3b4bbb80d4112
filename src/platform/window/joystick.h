#pragma once
// Game controllers through SDL's joystick support: the first attached controller that no other
// reader holds, its x and y axes and its buttons read as the changes since the last read (as a
// buffered input device reports them), and noticed when it is unplugged. Axes read 0 (left, up)
// to 0xFFFF (right, down) with the centre at 0x8000; a button reads 0x80 while it is down.
//
// Changes are found by comparing the controller's state at each read with the state before, so a
// press and release between two reads is not seen.
//
// GUI thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct _SDL_Joystick;

namespace platform::window {

struct JoystickEvent {
    enum class Kind { AxisX, AxisY, Button };
    Kind kind = Kind::AxisX;
    int button = 0;     // for Button: its number, 0 for the first
    uint32_t value = 0; // axes 0..0xFFFF; buttons 0x80 down, 0 up
};

class Joystick {
public:
    // Changes kept between reads; the oldest go when more come.
    static constexpr size_t kBufferSize = 64;
    static constexpr int kButtons = 32;

    // The first attached controller whose id is not among `taken`; null when there is none.
    static std::unique_ptr<Joystick> openFirst(const std::vector<int32_t>& taken);
    ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    // The controller's id (unique while it stays plugged in).
    int32_t id() const { return m_id; }
    // False once the controller has been unplugged.
    bool attached() const;
    // Takes up the same kind of controller again once it is back (false while it is not);
    // nothing of the time between is reported.
    bool reacquire(const std::vector<int32_t>& taken);
    // Moves up to `max` of the changes since the last read into `out`; how many.
    int read(JoystickEvent* out, int max);
    // Forgets the changes not read yet.
    void flush();

private:
    Joystick() = default;
    bool openIndex(int deviceIndex);
    void collect();

    _SDL_Joystick* m_joystick = nullptr;
    int32_t m_id = -1;
    uint8_t m_guid[16] = {};
    uint32_t m_axes[2] = {0x8000, 0x8000};
    bool m_buttons[kButtons] = {};
    std::deque<JoystickEvent> m_pending;
};

// A controller made up for tests (SDL's virtual joystick driver): two axes and 32 buttons, set by
// hand and seen by readers at their next read. Unplugged when destroyed (or by unplug).
class VirtualJoystick {
public:
    VirtualJoystick();
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool attached() const { return m_joystick != nullptr; }
    int32_t id() const { return m_id; }
    // -32768 (left, up) .. 32767 (right, down).
    void setAxis(int axis, int16_t value);
    void setButton(int button, bool down);
    void unplug();

private:
    _SDL_Joystick* m_joystick = nullptr;
    int32_t m_id = -1;
};

} // namespace platform::window
