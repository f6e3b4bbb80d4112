#pragma once
// Question boxes of the ride: a box of a fixed share of the screen with a caption, a few centred
// lines of text and up to three buttons placed by fractions of its client area. Unlike a message
// box, what the box does belongs to its owner (QuestionBox): the ride's box answers keys and the
// trainer's handlebar keys and keeps the trainer served while it waits (idle). This header holds
// the contract, the box's placement (pure) and the service that shows a box: the program's screen
// once its window exists, a scripted double in tests, and none before, when a box cannot be shown.

#include <atomic>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct QuestionButton {
    std::string label;
    float left = 0.0f; // left edge as a fraction of the client width
};

// What a box shows and what it does with the user's input. Every call comes on the GUI thread.
class QuestionBox {
public:
    virtual ~QuestionBox() = default;

    virtual const std::string& caption() const = 0;
    // Line feeds separate the lines; empty lines are not shown.
    virtual const std::string& text() const = 0;
    // The buttons; a button's id is its index.
    virtual const std::vector<QuestionButton>& buttons() const = 0;

    // Keys while the box is the newest view (virtual-key codes).
    virtual void keyDown(int virtualKey) = 0;
    virtual void keyUp(int virtualKey) = 0;
    virtual void click(int button) = 0;
    // The close box.
    virtual void close() = 0;
    // The program quits while the box is open.
    virtual void abandon() = 0;
    // Called on every turn of the loop that waits for the answer (at least every few ms).
    virtual void idle() = 0;
    virtual bool finished() const = 0;
};

// Where the parts of a box lie, in pixels of the back buffer it is drawn on.
struct QuestionBoxLayout {
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
        float centreX() const { return float(left) + float(width) * 0.5f; }
        float centreY() const { return float(top) + float(height) * 0.5f; }
    };
    struct Line {
        std::string text;
        int centreX = 0, centreY = 0;
    };

    Rect frame;  // the whole box, caption included
    Rect client; // the box below its caption
    std::vector<Rect> buttons;
    int textHeight = 0; // the text's character height
    std::vector<Line> lines;
};

// The box takes half the screen's width and 0.3 of its height (rounded), centred (integer halves)
// or at the top left corner; its client area is what lies below the caption. Each button is 0.25
// of the client width wide and 0.2 of its height high, its top edge at 0.7 of the height, its left
// edge at its fraction (rounded). The text is client height / 8 high; a single line is centred at
// 0.33 of the client height, several lines start at 0.1625 and follow each other at 1.2 text
// heights (rounded), each centred on the client area's middle.
QuestionBoxLayout layoutQuestionBox(std::string_view text, const std::vector<QuestionButton>& buttons,
                                    int screenWidth, int screenHeight, bool centred, int captionHeight);

// Shows question boxes.
class QuestionBoxScreen {
public:
    virtual ~QuestionBoxScreen() = default;
    // Shows the box and returns once it is finished; false, at once, when it cannot be shown.
    virtual bool show(QuestionBox& box, bool centred) = 0;
};

// The installed screen (null: none, boxes cannot be shown); set returns the previous one. The
// caller keeps ownership.
QuestionBoxScreen* questionBoxScreen();
QuestionBoxScreen* setQuestionBoxScreen(QuestionBoxScreen* screen);

// Test double: answers each box with the next scripted input, after one turn of its idle work,
// and records what every box showed. A box the input leaves open (or one shown when the script
// has run out) is closed.
class ScriptedQuestionBoxes : public QuestionBoxScreen {
public:
    struct Input {
        enum Kind { Key, Click, Close } kind = Close;
        int value = 0; // the virtual-key code or the button
    };
    struct Shown {
        std::string caption, text;
        std::vector<std::string> buttons;
        bool centred = false;
    };

    ScriptedQuestionBoxes() = default;
    ScriptedQuestionBoxes(std::initializer_list<Input> script) : m_script(script) {}
    ~ScriptedQuestionBoxes() override;
    ScriptedQuestionBoxes(const ScriptedQuestionBoxes&) = delete;
    ScriptedQuestionBoxes& operator=(const ScriptedQuestionBoxes&) = delete;

    static Input key(int virtualKey) { return {Input::Key, virtualKey}; }
    static Input button(int index) { return {Input::Click, index}; }
    static Input closeBox() { return {Input::Close, 0}; }

    void push(Input input) { m_script.push_back(input); }
    bool show(QuestionBox& box, bool centred) override;
    const std::vector<Shown>& shown() const { return m_shown; }

    // Installs itself for its lifetime.
    void install();

private:
    std::deque<Input> m_script;
    std::vector<Shown> m_shown;
    bool m_installed = false;
    QuestionBoxScreen* m_previous = nullptr;
};

} // namespace platform::ui
