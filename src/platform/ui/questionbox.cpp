/*
 * Computes where a question box's parts lie and keeps the current screen in an atomic pointer that
 * callers fetch themselves. The layout works from the outside in: frame, client area, then buttons
 * and text lines as fractions of the client area. The scripted screen drives a box through its own
 * interface and holds no lock, so its calls must stay on one thread. Nested installs must be
 * undone in reverse order.
 */
#include "platform/ui/questionbox.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

std::atomic<QuestionBoxScreen*> g_screen{nullptr};

int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

// For a centred box on 800 x 600 with a caption of 20, the frame is 400 x 180 at (200, 210) and
// the client area 400 x 160 at (200, 230). Buttons are then 100 x 32 with their top at 342, and a
// single line is centred at y 283.
QuestionBoxLayout layoutQuestionBox(std::string_view text, const std::vector<QuestionButton>& buttons,
                                    int screenWidth, int screenHeight, bool centred, int captionHeight)
{
    QuestionBoxLayout layout;
    QuestionBoxLayout::Rect& frame = layout.frame;
    frame.width = rounded(screenWidth * 0.5);
    frame.height = rounded(screenHeight * 0.3);
    if (centred) {
        frame.left = (screenWidth - frame.width) / 2;
        frame.top = (screenHeight - frame.height) / 2;
    }
    QuestionBoxLayout::Rect& client = layout.client;
    // A caption taller than the frame leaves a client height of 0, not a negative one.
    int caption = std::clamp(captionHeight, 0, frame.height);
    client = {frame.left, frame.top + caption, frame.width, frame.height - caption};

    for (const QuestionButton& b : buttons) {
        layout.buttons.push_back({client.left + rounded(client.width * double(b.left)),
                                  client.top + rounded(client.height * 0.7), rounded(client.width * 0.25),
                                  rounded(client.height * 0.2)});
    }

    layout.textHeight = client.height / 8;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) layout.lines.push_back({std::string(text.substr(start, end - start)), 0, 0});
        // Stepping past the end of the text ends the loop; "A\n\nB" gives two lines, so the
        // spacing below counts only lines kept.
        start = end + 1;
    }
    double first = layout.lines.size() > 1 ? 0.1625 : 0.33;
    int y = client.top + static_cast<int>(client.height * first + 0.5);
    int step = rounded(layout.textHeight * 1.2);
    for (QuestionBoxLayout::Line& line : layout.lines) {
        line.centreX = client.left + client.width / 2;
        line.centreY = y;
        y += step;
    }
    return layout;
}

QuestionBoxScreen* questionBoxScreen()
{
    return g_screen.load(std::memory_order_acquire);
}

QuestionBoxScreen* setQuestionBoxScreen(QuestionBoxScreen* screen)
{
    return g_screen.exchange(screen, std::memory_order_acq_rel);
}

ScriptedQuestionBoxes::~ScriptedQuestionBoxes()
{
    if (m_installed) setQuestionBoxScreen(m_previous);
}

void ScriptedQuestionBoxes::install()
{
    if (m_installed) return;
    // Guarded above, since installing twice would make this screen its own predecessor.
    m_previous = setQuestionBoxScreen(this);
    m_installed = true;
}

bool ScriptedQuestionBoxes::show(QuestionBox& box, bool centred)
{
    Shown shown{box.caption(), box.text(), {}, centred};
    for (const QuestionButton& b : box.buttons()) shown.buttons.push_back(b.label);
    m_shown.push_back(std::move(shown));

    box.idle();
    if (!m_script.empty()) {
        Input input = m_script.front();
        m_script.pop_front();
        switch (input.kind) {
        case Input::Key:
            box.keyDown(input.value);
            box.keyUp(input.value);
            break;
        case Input::Click: box.click(input.value); break;
        case Input::Close: box.close(); break;
        }
    }
    // Covers an empty script as well as input the box did not finish on.
    if (!box.finished()) box.close();
    return true;
}

} // namespace platform::ui
