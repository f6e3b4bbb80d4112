// The ride's hooks for its input and its saving. The race itself only needs the keys that drive
// it through its states (start, pause, reset); the keypad's, the script's and the saving
// questions' work fills these in.

#include "app/pacourse.h"

#include "course/_course.h"
#include "foundation/logger.h"
#include "platform/window/keys.h"

namespace vk = platform::window::vk;

bool PACourse::HandleKeys()
{
    FrameInput& input = m_App.input;
    if (!input.m_KeyPressed) {
        return true;
    }
    switch (input.TakeKey()) {
    case 'G':
    case vk::Numpad0 + 7:
        if (m_RaceState == RACE_WAITING) {
            StartCountdown();
            if (m_App.prefs.Prefs().Performance_Race && m_Course.GetStartFrom() > 0.0f) {
                ToggleStartFrom();
            }
        } else {
            ToggleStartFrom();
        }
        break;
    case 'P':
    case vk::F1:
        if (m_RaceState == RACE_RUNNING) {
            Pause();
        } else if (m_RaceState == RACE_PAUSED) {
            Resume();
        }
        break;
    case 'R':
    case vk::F1 + 2:
        m_Log->log(10, 0, false, "R key hit\n");
        ResetOrLeave();
        return false;
    default:
        break;
    }
    return true;
}

void PACourse::KeypadDown(void* context, int /*riderId*/, int code)
{
    if (auto* ride = static_cast<PACourse*>(context)) {
        ride->m_LastKeypadCode = code;
    }
}

void PACourse::KeypadUp(void*, int, int)
{
}
