// The game-controller reader on SDL's virtual joysticks: each reader takes a controller of its
// own, buttons and both ends of each axis become state bits, a poll answers with the keys of the
// bits that went down or are held, and an unplugged controller releases everything.

#include "platform/window/joystick.h"
#include "scene/joystick.h"

#include <gtest/gtest.h>

using platform::window::VirtualJoystick;

namespace {

// Every state bit mapped to its own key.
void mapAll(JoystickReader& reader)
{
    for (int bit = 0; bit < JoystickReader::kStates; ++bit) {
        reader.Map(bit, 1u << bit);
    }
}

} // namespace

TEST(JoystickReader, WithoutAControllerOpenFails)
{
    JoystickList list;
    JoystickReader reader(list);
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Poll(), 0u);
    EXPECT_TRUE(list.Readers().empty());
}

TEST(JoystickReader, ButtonsAndAxisEndsBecomeTheMappedKeys)
{
    VirtualJoystick pad;
    ASSERT_TRUE(pad.attached());
    JoystickList list;
    JoystickReader reader(list);
    ASSERT_TRUE(reader.Open());
    reader.Map(2, 0x100);
    reader.Map(JoystickReader::kAxisXLow, 0x1);
    reader.Map(JoystickReader::kAxisXHigh, 0x2);
    reader.Map(JoystickReader::kAxisYLow, 0x4);
    reader.Map(JoystickReader::kAxisYHigh, 0x8);
    EXPECT_EQ(reader.Poll(), 0u);

    pad.setButton(2, true);
    EXPECT_EQ(reader.Poll(), 0x100u);
    EXPECT_EQ(reader.Poll(), 0x100u) << "held";
    pad.setButton(2, false);
    EXPECT_EQ(reader.Poll(), 0u);
    pad.setButton(5, true);
    EXPECT_EQ(reader.Poll(), 0u) << "bit 5 is mapped to nothing";
    EXPECT_EQ(reader.States(), 1u << 5);
    pad.setButton(5, false);

    // Both ends of each axis (axis value + 0x8000 is what the reader compares).
    struct Case {
        int axis;
        int16_t value;
        uint32_t keys;
    } cases[] = {
        {0, -32768, 0x1}, {0, 0x3FFF - 0x8000, 0x1}, {0, 0x4000 - 0x8000, 0}, {0, 0, 0},
        {0, 0x4000, 0},   {0, 0x4001, 0x2},          {0, 32767, 0x2},         {0, 0, 0},
        {1, -32768, 0x4}, {1, 0x3FFF - 0x8000, 0x4}, {1, 0x4000 - 0x8000, 0}, {1, 0x4000, 0},
        {1, 0x4001, 0x8}, {1, 32767, 0x8},           {1, 0, 0},
    };
    for (const Case& c : cases) {
        pad.setAxis(c.axis, c.value);
        EXPECT_EQ(reader.Poll(), c.keys) << "axis " << c.axis << " at " << c.value;
    }
}

TEST(JoystickReader, ManyChangesAreReadInBatchesAndOred)
{
    VirtualJoystick pad;
    JoystickList list;
    JoystickReader reader(list);
    ASSERT_TRUE(reader.Open());
    mapAll(reader);
    // More changes than one batch holds.
    for (int b = 0; b < 25; ++b) {
        pad.setButton(b, true);
    }
    pad.setAxis(0, 32767);
    EXPECT_EQ(reader.Poll(), ((1u << 25) - 1) | 1u << JoystickReader::kAxisXHigh);
}

TEST(JoystickReader, EachReaderTakesAControllerOfItsOwn)
{
    VirtualJoystick first, second;
    JoystickList list;
    JoystickReader a(list), b(list), c(list);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(c.Open()) << "both are taken";
    EXPECT_EQ(list.Readers().size(), 2u);
    mapAll(a);
    mapAll(b);
    first.setButton(0, true);
    second.setButton(1, true);
    EXPECT_EQ(a.Poll() | b.Poll() << 8, 0x1u | 0x2u << 8);
    a.Close();
    EXPECT_TRUE(c.Open()) << "the one let go";
    EXPECT_EQ(list.Readers().size(), 2u);
}

TEST(JoystickReader, AnUnpluggedControllerReleasesEverything)
{
    auto pad = std::make_unique<VirtualJoystick>();
    JoystickList list;
    JoystickReader reader(list);
    ASSERT_TRUE(reader.Open());
    mapAll(reader);
    pad->setButton(3, true);
    ASSERT_EQ(reader.Poll(), 1u << 3);
    pad.reset();
    EXPECT_EQ(reader.Poll(), 0u);
    EXPECT_EQ(reader.States(), 0u);
    EXPECT_TRUE(reader.IsOpen());

    // The same kind plugged in again is taken up, with nothing of before.
    VirtualJoystick again;
    again.setButton(6, true);
    EXPECT_EQ(reader.Poll(), 0u) << "taken up with what it holds as the start";
    again.setButton(6, false);
    again.setButton(7, true);
    EXPECT_EQ(reader.Poll(), 1u << 7);
}

TEST(JoystickList, ClosesTheReadersStillInIt)
{
    VirtualJoystick pad;
    auto list = std::make_unique<JoystickList>();
    JoystickReader reader(*list);
    ASSERT_TRUE(reader.Open());
    list.reset();
    EXPECT_FALSE(reader.IsOpen());
}
