#pragma once
// A screen of the program (PeloraApp::State): intro, title, editor, ride, or the empty fallback
// that shows "NO STATE!". Reference counted: the application holds one reference for the current
// state, one for the queued state and a permanent one for the empty state. A state sees the
// application through its services (m_App), never through the application object.

#include "app/appservices.h"
#include "foundation/ref.h"
#include "platform/window/message.h"

#include <cstdint>

namespace platform::gfx {
class Device;
}

class AppState : public Ref {
public:
    // Takes a new owner id from the scene (which becomes current, so the render nodes the derived
    // constructor makes carry it). `leaveSeconds`: how long the fade-out of BeginLeave takes.
    explicit AppState(AppServices& app, float leaveSeconds = 1.0f);
    ~AppState() override;

    // Whether the state can run; false means it is not switched to.
    virtual bool Init();
    // Starts the fade-in; the base returns false.
    virtual bool Enter();
    // Starts the fade-out over the state's leave time; true.
    virtual bool BeginLeave();
    // The fade-out has finished (the fader is at level 0 or below).
    virtual bool IsLeft();
    // The last chance to tidy up; called twice on a switch after a fade, so safe to repeat.
    virtual void Left();
    virtual int update();
    // The "NO STATE!" screen.
    virtual int Render();
    // Offered every window message; non-zero when handled.
    virtual long msgproc(const platform::window::Message& message);
    virtual int AfterEnter();
    // Whether Enter takes the real trainers from their slots: such a state is entered only once
    // the start-up search for the ergometer has handed its ports over (its trainers are made on
    // those ports; one made before would sit on the port the preferences named before the search).
    virtual bool TakesTrainers() const { return false; }

    // The leave sequence of the frame tick in one step: BeginLeave once, then Left and true once
    // IsLeft holds.
    bool StepLeave();

    // The ride's debug overlay switch, and the rider id that split the ride's screen (-1: none).
    bool RideToggle() const { return m_RideToggle; }
    int32_t RideValue() const { return m_RideValue; }

protected:
    AppServices& m_App;
    bool m_Leaving = false;
    bool m_RideToggle = false;
    int32_t m_RideValue = -1;
    int32_t m_Id;

    // The start of every screen's frame: clears the target and the depth buffer to black, brings
    // new render nodes up and begins the scene. The device to draw on; null when the frame cannot
    // be drawn: no device (nothing done) or a scene that cannot begin (cleared, nothing drawn).
    platform::gfx::Device* BeginFrame();

private:
    float m_LeaveSeconds;
};

// Holds one reference of a state (or any Ref) and gives it back.
struct RefRelease {
    void operator()(Ref* ref) const { ref->Release(); }
};
