// The ImGui host of the message boxes: the box's keys, the nested modal loop that keeps the
// program's ticks going, drawing over the program's frame, and the fall-backs. Headless: SDL's
// offscreen driver and Mesa.

#include "platform/ui/imgui/messageboxview.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "support/screen.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace platform;
using ui::Answer;
using ui::Buttons;
using ui::Icon;
using ui::MessageBoxModel;
using window::Message;
using window::MessageType;

namespace {

// ---------------------------------------------------------------------------------------------
// The box's keys

struct KeyCase {
    Buttons buttons;
    int defaultButton;
    // Pressed in this order on one box, so a key that moves the focus decides what a later Return
    // answers.
    std::vector<int> keys;
    // Empty when the keys leave the box unanswered.
    std::optional<Answer> expected;
};

TEST(MessageBoxModel, KeysMoveTheFocusAndAnswer)
{
    namespace vk = window::vk;
    // Button positions count from 0 in the order of the name. With YesNoCancel, Left from Yes (0)
    // wraps to Cancel (2) and Right from Cancel wraps to Yes. A letter answers only if it belongs
    // to a button, so 'C' and 'A' do nothing to a YesNo box.
    const KeyCase cases[] = {
        {Buttons::Ok, 0, {vk::Return}, Answer::Ok},
        {Buttons::Ok, 0, {vk::Escape}, Answer::Ok},
        {Buttons::OkCancel, 0, {vk::Escape}, Answer::Cancel},
        {Buttons::YesNo, 0, {vk::Escape}, Answer::No}, // a question without Cancel: No
        {Buttons::YesNoCancel, 0, {vk::Escape}, Answer::Cancel},
        {Buttons::YesNo, 1, {vk::Space}, Answer::No},     // the default button has the focus
        {Buttons::YesNo, 0, {vk::Tab, vk::Return}, Answer::No},
        {Buttons::YesNoCancel, 0, {vk::Left, vk::Return}, Answer::Cancel}, // wraps
        {Buttons::YesNoCancel, 2, {vk::Right, vk::Return}, Answer::Yes},
        {Buttons::YesNoCancel, 0, {'N'}, Answer::No},
        {Buttons::YesNo, 0, {'C', 'A'}, std::nullopt},
        {Buttons::OkCancel, 7, {vk::Return}, Answer::Ok}, // a default out of range is the first
    };
    for (const KeyCase& c : cases) {
        MessageBoxModel model({"text", "caption", c.buttons, Icon::None, c.defaultButton});
        for (int key : c.keys) {
            model.keyDown(key);
        }
        EXPECT_EQ(model.answer(), c.expected) << int(c.buttons) << " default " << c.defaultButton;
    }
}

TEST(MessageBoxModel, TheFirstAnswerStandsAndAbandoningCancels)
{
    MessageBoxModel box({"t", "c", Buttons::YesNoCancel, Icon::Question, 0});
    // Button 1 of YesNoCancel is No. The key and the abandoning that follow must not replace an
    // answer already given.
    box.choose(1);
    box.keyDown('Y');
    box.abandon();
    EXPECT_EQ(box.answer(), Answer::No);

    MessageBoxModel quitting({"t", "c", Buttons::YesNoCancel, Icon::Question, 0});
    quitting.abandon();
    EXPECT_EQ(quitting.answer(), Answer::Cancel);
    MessageBoxModel noCancel({"t", "c", Buttons::YesNo, Icon::Question, 1});
    // Without a Cancel button abandoning answers No, the same choice as Escape makes.
    noCancel.abandon();
    EXPECT_EQ(noCancel.answer(), Answer::No);
}

// ---------------------------------------------------------------------------------------------
// The host

constexpr uint32_t kBlue = testsupport::kProgramBlue;

// Adds the ImGui message boxes to the screen fixture, with scripted boxes behind them. A test can
// thus tell from fallback.count() whether the host showed a box itself.
struct HostTest : testsupport::ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The base set-up has to run first, as it provides the host. If there is none, boxes stays
        // null.
        if (host) {
            boxes = std::make_unique<ui::ImGuiMessageBoxes>(*host, &fallback);
        }
    }

    void TearDown() override
    {
        // The boxes were built on *host, so they go before the base class takes its part down.
        boxes.reset();
        ScreenTest::TearDown();
    }

    // Declared before boxes, which is given its address, so it is also destroyed after them.
    ui::ScriptedMessageBoxes fallback;
    std::unique_ptr<ui::ImGuiMessageBoxes> boxes;
};

TEST_F(HostTest, ABoxKeepsTheTicksGoingAndIsDrawnOverTheProgramsFrame)
{
    uint32_t centre = 0, corner = 0;
    // show() does not return until the box is answered, so the test acts from inside the nested
    // loop. The pixels are read while the box is still up, and the key pushed last is what ends
    // the loop.
    program.onRenderTick = [&] {
        if (program.renderTicks == 10) {
            centre = device->readPixel(400, 300);
            corner = device->readPixel(5, 5);
            pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
        }
    };
    // Button 1, No, has the focus at the start, so a plain Return gives No.
    Answer answer = boxes->show({"Save the ride?", "Save", Buttons::YesNo, Icon::Question, 1});
    EXPECT_EQ(answer, Answer::No);
    // Lower bounds, since the exact number of ticks before the box closes is not what matters
    // here.
    EXPECT_GE(program.renderTicks, 10);
    EXPECT_GE(program.frameTicks, 30);
    EXPECT_GE(program.overlays, 9);
    // The corner still shows the program's blue while the centre does not: the box covers part of
    // the frame and does not replace it.
    EXPECT_EQ(corner, kBlue);
    EXPECT_NE(centre, kBlue);
    EXPECT_EQ(fallback.count(), 0u);
    EXPECT_FALSE(host->modalOpen());
}

TEST_F(HostTest, AClickOnAButtonAnswers)
{
    // The model belongs to the test, so its button rectangles can be read while the box is open
    // and its answer after runModal() returns.
    MessageBoxModel model({"Overwrite the course?", "Save", Buttons::YesNoCancel, Icon::Warning, 0});
    ui::MessageBoxView view(model, 1);
    program.onRenderTick = [&] {
        // Waits for the second tick, when the rectangles of the drawn buttons are there to aim at.
        if (program.renderTicks == 2) {
            ASSERT_EQ(model.buttonRects.size(), 3u);
            const auto& no = model.buttonRects[1];
            EXPECT_GT(no.right, no.left);
            // Back buffer and window are both 800 x 600 here.
            pushClick((no.left + no.right) / 2, (no.top + no.bottom) / 2);
        }
    };
    host->runModal(view);
    EXPECT_EQ(model.answer(), Answer::No);
}

TEST_F(HostTest, TheHostDrawsByItselfWhenTheProgramDrawsNothing)
{
    program.draws = false;
    int ticks = 0;
    program.onRenderTick = [&] {
        // Escape on a box with OK alone answers OK, so this key is enough to close it.
        if (++ticks == 5) {
            pushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        }
    };
    EXPECT_EQ(boxes->show({"Couldn't open COM3", "Error", Buttons::Ok, Icon::Warning, 0}), Answer::Ok);
    EXPECT_GE(host->framesDrawn(), 3u);
    // Anything but opaque black at the centre shows that the box was drawn without a frame of the
    // program below it.
    EXPECT_NE(device->readPixel(400, 300), 0xFF000000u);
}

TEST_F(HostTest, QuittingAbandonsTheBox)
{
    program.onRenderTick = [&] { loop->postQuit(0); };
    EXPECT_EQ(boxes->show({"Save?", "Save", Buttons::YesNoCancel, Icon::Question, 0}), Answer::Cancel);
    // The request outlives the box, so the program's own loop can still see it after show()
    // returns.
    EXPECT_TRUE(loop->quitRequested());
}

TEST_F(HostTest, BoxesThatCannotBeDrawnGoToTheFallback)
{
    // The answer is queued before the worker starts, because its box may ask for it at once.
    fallback.push(Answer::Yes);
    auto other = std::async(std::launch::async, [&] {
        return boxes->show({"from a worker", "Worker", Buttons::YesNo, Icon::None, 0});
    });
    // Waiting here finishes the worker's box before the next answer is queued. This fixes the
    // order in the fallback, where the box without a device is number 1.
    EXPECT_EQ(other.get(), Answer::Yes);

    deviceShown = nullptr; // between two devices
    fallback.push(Answer::Cancel);
    EXPECT_EQ(boxes->show({"no device", "Error", Buttons::OkCancel, Icon::None, 0}), Answer::Cancel);
    ASSERT_EQ(fallback.count(), 2u);
    EXPECT_EQ(fallback.shown()[1].text, "no device");
    // No tick was run, so neither box entered the modal loop.
    EXPECT_EQ(program.renderTicks, 0);
}

TEST_F(HostTest, WindowMessagesStillReachTheProgram)
{
    program.onRenderTick = [&] {
        if (program.renderTicks == 2) {
            loop->post(Message::ofCommand(5));
            pushKey(SDLK_a, SDL_SCANCODE_A); // input: the box's, not the program's
        }
        // Return comes two ticks after the command, which leaves the loop time to deliver it
        // before the box closes.
        if (program.renderTicks == 4) {
            pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
        }
    };
    boxes->show({"text", "caption", Buttons::Ok, Icon::Information, 0});
    bool command = false;
    // The pushed A would appear among these messages if input leaked through to the program.
    for (const Message& m : program.other) {
        EXPECT_FALSE(window::isInput(m.type));
        command = command || (m.type == MessageType::Command && m.command == 5);
    }
    EXPECT_TRUE(command);
}

TEST_F(HostTest, BoxesStackAndTheNewestTakesTheKeys)
{
    std::vector<Answer> answers;
    program.onRenderTick = [&] {
        if (program.renderTicks == 2) {
            // The key is pushed first because the inner show() blocks this callback until it is
            // answered. The inner loop goes on counting ticks past 2, so no third box is opened.
            pushKey(SDLK_n, SDL_SCANCODE_N); // answers the inner box
            answers.push_back(boxes->show({"inner", "Inner", Buttons::YesNo, Icon::None, 0}));
            pushKey(SDLK_y, SDL_SCANCODE_Y); // then the outer one
        }
    };
    answers.push_back(boxes->show({"outer", "Outer", Buttons::YesNo, Icon::None, 1}));
    // The inner box returns first, so its answer comes first. Both differ from the default buttons
    // (Yes inside, No outside), which shows that the letters gave the answers.
    EXPECT_EQ(answers, (std::vector<Answer>{Answer::No, Answer::Yes}));
}

} // namespace

namespace {

TEST(SdlMessageBoxes, WithoutADisplayOrOnAnotherThreadTheDefaultAnswers)
{
    // Under the offscreen driver SDL has no box to show: standard error answers the default.
    ui::SdlMessageBoxes boxes;
    // Default button 1 is the second one: No here, and Cancel for the OkCancel box below.
    EXPECT_EQ(boxes.show({"Couldn't load landscape", "Error", Buttons::YesNo, Icon::Warning, 1}), Answer::No);
    auto other = std::async(std::launch::async, [&] {
        return boxes.show({"from a worker", "Worker", Buttons::OkCancel, Icon::None, 1});
    });
    EXPECT_EQ(other.get(), Answer::Cancel);
}

} // namespace
