#include "app/mbox.h"

#include "foundation/logger.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "ride/datasource.h"
#include "ride/dynavorrtd.h"

namespace vk = platform::window::vk;
using platform::ui::QuestionButton;

namespace {

// Bits 1..6 of the keypad byte are keys 1 to 6; bit 0 is the heart-rate sensor, not a key.
constexpr uint8_t kKeypadBits = 0x7E;

std::vector<QuestionButton> buttonsOf(int type)
{
    switch (type) {
    case 0: return {{"OK (F1)", 0.4f}};
    case 3: return {{"YES (F1)", 0.06f}, {"NO (F2)", 0.37f}, {"CANCEL (F3)", 0.69f}};
    case 4: return {{"YES (F1)", 0.23f}, {"NO (F2)", 0.56f}};
    case 16: return {{"Rerun/F1", 0.23f}, {"Done/F2", 0.56f}};
    default: return {};
    }
}

std::string cut(const char* text, size_t chars)
{
    std::string s = text ? text : "";
    if (s.size() > chars) s.resize(chars);
    return s;
}

} // namespace

RideBoxModel::RideBoxModel(const char* title, const char* text, dataSource* source, int type)
    : m_Title(cut(title, kTitleChars)), m_Text(cut(text, kTextChars)), m_Source(source),
      m_Decoder(source ? source->m_Decoder : nullptr), m_Buttons(buttonsOf(type))
{
    if (m_Decoder) {
        m_Decoder->ClearKeypadEvents();
        m_SourcePausedAtOpening = m_Decoder->m_Paused;
        m_ClockPausedAtOpening = m_Decoder->IsPaused();
    }
    if (m_Source && !m_SourcePausedAtOpening) m_Source->pause();
}

RideBoxModel::~RideBoxModel()
{
    if (!m_Source) return;
    if (m_BrakeHeld) {
        // Space is still down: its release will not reach the box, and the brake must not stay on.
        m_Source->brakeStop(false);
    }
    if (!m_SourcePausedAtOpening) {
        m_Source->resume();
        if (m_ClockPausedAtOpening && m_Decoder) m_Decoder->SetPaused(true);
    }
    // No key pressed while the box was open reaches the ride.
    m_Source->flush();
    if (m_Decoder) {
        m_Decoder->m_Keys = 0;
        m_Decoder->m_KeysPressed = 0;
        m_Decoder->m_KeysReleased = 0;
        m_Decoder->ClearKeypadEvents();
    }
    if (auto* link = dynamic_cast<dynavorRTD*>(m_Source)) link->clearQueuedKeys();
}

void RideBoxModel::keyDown(int virtualKey)
{
    if (m_Finished) return;
    if (virtualKey == vk::Space) {
        if (m_Source) m_Source->brakeStop(true);
        m_BrakeHeld = true;
        return;
    }
    int button = virtualKey - vk::F1;
    if (button >= 0 && button < 3 && hasButton(button)) choose(button);
}

void RideBoxModel::keyUp(int virtualKey)
{
    if (virtualKey == vk::Space && m_BrakeHeld) {
        if (m_Source) m_Source->brakeStop(false);
        m_BrakeHeld = false;
    }
}

void RideBoxModel::click(int button)
{
    if (!m_Finished && hasButton(button)) choose(button);
}

void RideBoxModel::close()
{
    // The answer stays as it is: -1 unless a keypad choice waits for its keys to come up.
    m_Finished = true;
}

void RideBoxModel::choose(int button)
{
    m_Result = button;
    m_Finished = true;
}

void RideBoxModel::keypadChoose(int button)
{
    if (!hasButton(button)) return;
    m_Result = button;
    m_WaitForRelease = true;
    m_CloseAfterRelease = true;
}

void RideBoxModel::releaseSeen()
{
    m_WaitForRelease = false;
    if (m_CloseAfterRelease) m_Finished = true;
}

void RideBoxModel::idle()
{
    if (!m_Source) return;
    // Every packet that waits, as the ride's own frame does: the box may come round less often
    // than the ergometer sends, and the brake command must go out all the same.
    for (int n = 0; n < kMaxPacketsPerIdle && !m_Finished; ++n) {
        int r = m_Source->update(30);
        if (r == -1) return; // nothing behind the source
        if (r != 0) break;
        if (m_Decoder) {
            for (const KeypadEvent& event : m_Decoder->TakeKeypadEvents()) keypad(event);
        }
    }
    m_Source->sendLoad(false);
}

void RideBoxModel::keypad(const KeypadEvent& event)
{
    if (m_Finished) return;
    const bool held = (event.keys & kKeypadBits) != 0;
    if (!event.down) {
        if (event.code == 0) {
            if (m_WaitForRelease && !held) releaseSeen();
        } else if (event.code == 1 && m_Source->m_Log) {
            m_Source->m_Log->write("mb: %d, key %d up\n", event.riderId, event.code);
        }
        return;
    }
    if (m_WaitForRelease) {
        if (held) return;
        releaseSeen();
        if (m_Finished) return;
    }
    switch (event.code) {
    case 1: keypadChoose(0); break;
    case 2: keypadChoose(1); break;
    case 5: keypadChoose(2); break;
    default: break; // no new key, keys 3, 4 and 6, several keys at once
    }
}

mbox::mbox(platform::ui::QuestionBoxScreen* screen, const char* title, const char* text, dataSource* source, int type,
           bool centred)
{
    RideBoxModel box(title, text, source, type);
    if (!screen) screen = platform::ui::questionBoxScreen();
    if (!screen || !screen->show(box, centred)) {
        platform::ui::messageBox("The question box cannot be shown.", "Error", platform::ui::Buttons::Ok,
                                 platform::ui::Icon::Information);
        return;
    }
    result = box.result();
}
