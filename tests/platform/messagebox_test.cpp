/*
 * Checks which answer messageBox gives when nobody presses a button: the scripted answers first,
 * then the box's default button.
 */
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(MessageBox, ScriptedAnswersAndRecords)
{
    ScriptedMessageBoxes boxes{Answer::No};
    boxes.install();
    EXPECT_EQ(messageBox("Save Rider 1 Performance?", "Save", Buttons::YesNo, Icon::Question), Answer::No);
    // The script is used up: the default button answers.
    EXPECT_EQ(messageBox("Again?", "Save", Buttons::YesNoCancel, Icon::Question, 2), Answer::Cancel);
    auto shown = boxes.shown();
    // The second box is recorded too, although no scripted answer was left for it.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Save Rider 1 Performance?");
    EXPECT_EQ(shown[0].caption, "Save");
    EXPECT_EQ(shown[0].buttons, Buttons::YesNo);
    EXPECT_EQ(shown[0].icon, Icon::Question);
}

TEST(MessageBox, DefaultButtons)
{
    struct Case {
        Buttons buttons;
        int defaultButton;
        Answer expected;
    };
    // Buttons count from 0, so 2 is Cancel in YesNoCancel. An index past the last button falls
    // back to the first: YesNo with 9 gives Yes.
    for (const Case& c : std::initializer_list<Case>{
             {Buttons::Ok, 0, Answer::Ok},
             {Buttons::OkCancel, 1, Answer::Cancel},
             {Buttons::YesNo, 0, Answer::Yes},
             {Buttons::YesNo, 1, Answer::No},
             {Buttons::YesNoCancel, 2, Answer::Cancel},
             {Buttons::YesNo, 9, Answer::Yes},
         }) {
        MessageBoxRequest r{"t", "c", c.buttons, Icon::None, c.defaultButton};
        EXPECT_EQ(defaultAnswer(r), c.expected);
    }
}

TEST(MessageBox, UninstallRestoresTheDefault)
{
    {
        // The inner scope ends before the next call; while installed, the unused No would answer
        // it instead of Yes.
        ScriptedMessageBoxes boxes{Answer::No};
        boxes.install();
    }
    // The stderr default takes the default button.
    EXPECT_EQ(messageBox("x", "y", Buttons::YesNo), Answer::Yes);
}
