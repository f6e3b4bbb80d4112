// Question boxes without a screen: where a box's parts lie (worked by hand), and the scripted
// double that answers them in tests.

#include "platform/ui/questionbox.h"
#include "platform/window/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = platform::ui;
using Layout = ui::QuestionBoxLayout;
using Rect = ui::QuestionBoxLayout::Rect;

namespace {

// ---------------------------------------------------------------------------------------------
// Placement, worked by hand

TEST(QuestionBoxLayout, PlacesTheBoxItsButtonsAndItsLines)
{
    std::vector<ui::QuestionButton> yesNoCancel = {{"YES (F1)", 0.06f}, {"NO (F2)", 0.37f}, {"CANCEL (F3)", 0.69f}};
    // 800 x 600, caption 20: the box 400 x 180 at (200, 210), its client area 400 x 160 from y 230.
    Layout a = ui::layoutQuestionBox("Save Rider 1 Performance?", yesNoCancel, 800, 600, true, 20);
    EXPECT_EQ(a.frame, (Rect{200, 210, 400, 180}));
    EXPECT_EQ(a.client, (Rect{200, 230, 400, 160}));
    // Buttons 100 x 32 with their top at 230 + 112; left edges 24, 148 and 276 (275.99 rounded).
    ASSERT_EQ(a.buttons.size(), 3u);
    EXPECT_EQ(a.buttons[0], (Rect{224, 342, 100, 32}));
    EXPECT_EQ(a.buttons[1], (Rect{348, 342, 100, 32}));
    EXPECT_EQ(a.buttons[2], (Rect{476, 342, 100, 32}));
    // Text 160 / 8 = 20 high; one line centred at 0.33 x 160 = 52.8, truncated after + 0.5: 53.
    EXPECT_EQ(a.textHeight, 20);
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(a.lines[0].text, "Save Rider 1 Performance?");
    EXPECT_EQ(a.lines[0].centreX, 400);
    EXPECT_EQ(a.lines[0].centreY, 230 + 53);

    // 1024 x 768 at the corner, caption 22: 512 x 230 (230.4), client 208 high; text 26 high.
    // Several lines start at 0.1625 x 208 = 33.8 -> 34 and follow at 26 x 1.2 = 31.2 -> 31; the
    // empty line between them is not shown.
    Layout b = ui::layoutQuestionBox("Race Over\n\nRider 1 wins", {{"Rerun/F1", 0.23f}, {"Done/F2", 0.56f}}, 1024,
                                     768, false, 22);
    EXPECT_EQ(b.frame, (Rect{0, 0, 512, 230}));
    EXPECT_EQ(b.client, (Rect{0, 22, 512, 208}));
    EXPECT_EQ(b.textHeight, 26);
    ASSERT_EQ(b.lines.size(), 2u);
    EXPECT_EQ(b.lines[1].text, "Rider 1 wins");
    EXPECT_EQ(b.lines[0].centreY, 22 + 34);
    EXPECT_EQ(b.lines[1].centreY, 22 + 34 + 31);
    EXPECT_EQ(b.lines[0].centreX, 256);
    // 0.23 x 512 = 117.76 -> 118; 0.7 x 208 = 145.6 -> 146; 128 x 41.6 -> 42.
    EXPECT_EQ(b.buttons[0], (Rect{118, 22 + 146, 128, 42}));

    // Odd sizes: integer halves centre the box; a caption taller than the box leaves no client.
    Layout c = ui::layoutQuestionBox("", {}, 641, 481, true, 500);
    EXPECT_EQ(c.frame, (Rect{160, 168, 321, 144}));
    EXPECT_EQ(c.client.height, 0);
    EXPECT_EQ(c.client.top, 168 + 144);
    EXPECT_TRUE(c.lines.empty());
    Layout d = ui::layoutQuestionBox("x", {}, 640, 480, true, -5);
    EXPECT_EQ(d.client, d.frame);
}

// ---------------------------------------------------------------------------------------------
// The scripted double

// Notes everything it is asked; F1 answers 0, a click its button.
struct NotingBox : ui::QuestionBox {
    std::string captionText = "Save", body = "Save?";
    std::vector<ui::QuestionButton> labels = {{"YES (F1)", 0.23f}, {"NO (F2)", 0.56f}};
    std::vector<std::string> calls;
    int answer = -1;
    bool done = false;

    const std::string& caption() const override { return captionText; }
    const std::string& text() const override { return body; }
    const std::vector<ui::QuestionButton>& buttons() const override { return labels; }
    void keyDown(int key) override
    {
        calls.push_back("down " + std::to_string(key));
        if (key == platform::window::vk::F1) finish(0);
    }
    void keyUp(int key) override { calls.push_back("up " + std::to_string(key)); }
    void click(int button) override
    {
        calls.push_back("click " + std::to_string(button));
        finish(button);
    }
    void close() override
    {
        calls.push_back("close");
        done = true;
    }
    void abandon() override { calls.push_back("abandon"); }
    void idle() override { calls.push_back("idle"); }
    bool finished() const override { return done; }
    void finish(int button)
    {
        answer = button;
        done = true;
    }
};

TEST(ScriptedQuestionBoxes, AnswersFromTheScriptAndClosesWhatItLeavesOpen)
{
    using S = ui::ScriptedQuestionBoxes;
    ui::QuestionBoxScreen* before = ui::questionBoxScreen();
    {
        S screen{S::key(platform::window::vk::F1), S::button(1), S::key(platform::window::vk::Space), S::closeBox()};
        screen.install();
        EXPECT_EQ(ui::questionBoxScreen(), &screen);
        struct Expected {
            std::vector<std::string> calls;
            int answer;
        };
        const Expected expected[] = {
            {{"idle", "down 112", "up 112"}, 0},
            {{"idle", "click 1"}, 1},
            {{"idle", "down 32", "up 32", "close"}, -1}, // a key that answers nothing
            {{"idle", "close"}, -1},
            {{"idle", "close"}, -1}, // the script has run out
        };
        for (size_t i = 0; i < std::size(expected); ++i) {
            NotingBox box;
            EXPECT_TRUE(ui::questionBoxScreen()->show(box, i % 2 == 0));
            EXPECT_EQ(box.calls, expected[i].calls) << "box " << i;
            EXPECT_EQ(box.answer, expected[i].answer) << "box " << i;
            EXPECT_TRUE(box.finished());
        }
        ASSERT_EQ(screen.shown().size(), 5u);
        EXPECT_EQ(screen.shown()[0].caption, "Save");
        EXPECT_EQ(screen.shown()[0].text, "Save?");
        EXPECT_EQ(screen.shown()[0].buttons, (std::vector<std::string>{"YES (F1)", "NO (F2)"}));
        EXPECT_TRUE(screen.shown()[0].centred);
        EXPECT_FALSE(screen.shown()[1].centred);
    }
    EXPECT_EQ(ui::questionBoxScreen(), before);
}

} // namespace
