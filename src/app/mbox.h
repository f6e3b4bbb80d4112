#pragma once
// The ride's question box ("Save Rider 1 Performance?", "Save Report?"). Unlike a message box it
// keeps rider 1's ergometer served while it waits: it drains the link and sends the brake command
// on every turn of its loop, holds the ride's clock and the source paused, and takes the answer
// from F1, F2 and F3, the mouse, or the trainer's handlebar keypad, whose events it takes from the
// decoder's queue as each packet is decoded while it is open.
//
// RideBoxModel is all of that without a screen; mbox opens it on the program's screen, waits for
// the answer and leaves it in `result`:
//
//   mbox box(nullptr, "Save", "Save Rider 1 Performance?", source, 4, true);
//   if (box.result == 0) ... // yes
//
// Button sets by type (the answer is the button's index):
//   0   "OK (F1)"
//   3   "YES (F1)"  "NO (F2)"  "CANCEL (F3)"
//   4   "YES (F1)"  "NO (F2)"
//   16  "Rerun/F1"  "Done/F2"
//   any other type: no button (only the close box ends the box)
//
// Keypad: key 1 chooses button 0, key 2 button 1, key 5 button 2. A key held when the box opens
// counts only once it has been let go and pressed again; a keypad choice closes the box once every
// keypad key is up, so no key of it reaches the ride. Space held applies the link's brake stop.
// Closing the box without a choice answers -1.
//
// GUI thread only.

#include "platform/ui/questionbox.h"
#include "ride/decoder.h"

#include <string>
#include <vector>

class dataSource;

class RideBoxModel final : public platform::ui::QuestionBox {
public:
    static constexpr size_t kTitleChars = 31;
    static constexpr size_t kTextChars = 255;
    // Packets handled on one turn at most; the ride's link holds fewer.
    static constexpr int kMaxPacketsPerIdle = 1024;

    // Takes over the keypad of the source's decoder (its queued events are dropped: they came
    // before the question) and pauses the source unless it is paused already. The source (not owned) may be null: the box then serves nothing.
    RideBoxModel(const char* title, const char* text, dataSource* source, int type);
    // Gives everything back: the source resumed (when the box paused it) with the clock as it
    // was, the brake stop released, the bytes and keys that came while the box was open dropped.
    ~RideBoxModel() override;
    RideBoxModel(const RideBoxModel&) = delete;
    RideBoxModel& operator=(const RideBoxModel&) = delete;

    // QuestionBox
    const std::string& caption() const override { return m_Title; }
    const std::string& text() const override { return m_Text; }
    const std::vector<platform::ui::QuestionButton>& buttons() const override { return m_Buttons; }
    void keyDown(int virtualKey) override;
    void keyUp(int virtualKey) override;
    void click(int button) override;
    void close() override;
    void abandon() override { close(); }
    // Handles every packet that waits, each with its keypad events, then sends the brake command
    // (paced by the link).
    void idle() override;
    bool finished() const override { return m_Finished; }

    // The chosen button (0, 1, 2), or -1.
    int result() const { return m_Result; }

private:
    // One keypad event of the packet just decoded.
    void keypad(const KeypadEvent& event);
    // The wait for the keypad to be let go is over: a keypad choice closes the box now.
    void releaseSeen();
    void choose(int button);
    void keypadChoose(int button);
    bool hasButton(int button) const { return button >= 0 && button < static_cast<int>(m_Buttons.size()); }

    std::string m_Title;
    std::string m_Text;
    dataSource* m_Source = nullptr;
    Decoder* m_Decoder = nullptr;
    std::vector<platform::ui::QuestionButton> m_Buttons;
    int m_Result = -1;
    bool m_Finished = false;
    bool m_WaitForRelease = true;
    bool m_CloseAfterRelease = false;
    bool m_ClockPausedAtOpening = false;
    bool m_SourcePausedAtOpening = false;
    bool m_BrakeHeld = false;
};

// Opens the box on `screen` (null: the program's screen, the installed question-box screen), runs
// it and returns once it is answered or closed. When the box cannot be shown an "Error" message
// says so and the answer is -1; the source and the keypad are given back either way.
class mbox {
public:
    mbox(platform::ui::QuestionBoxScreen* screen, const char* title, const char* text, dataSource* source, int type,
         bool centred);

    int result = -1;
};
