// The ride's handlebar keypad through the real link: the simulator's ergometer model on a
// pseudo-terminal, the trainer's own link and decoder, the ride on the fake clock. What a key does
// must happen once, after the riders' update, whatever question it opens: no packet is decoded
// twice and the link's ring is never replayed.

#include "app/pacourse.h"
#include "app/pelora.h"
#include "app/ridefixture.h"
#include "platform/ui/questionbox.h"
#include "platform/window/keys.h"
#include "ride/decoder.h"
#include "ride/dynavorrtd.h"
#include "ride/kaddynavor.h"
#include "ride/serial.h"
#include "support/modelergometer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::ui::ScriptedQuestionBoxes;
using ridetest::RideRace;
namespace vk = platform::window::vk;

// Keypad bytes as the ergometer sends them: key n in bit n.
constexpr int kShift = 1 << 4;
constexpr int kTwo = 1 << 2;

// The ride with trainer 1 on the simulator's model: the ergometer sends a packet when the test
// asks, and the ride drains them on its ticks.
struct RideHandlebar : RideRace {
    ScriptedQuestionBoxes questions;
    std::unique_ptr<testsupport::ModelErgometer> ergometer;
    std::unique_ptr<KadDynavor> trainer;
    uint32_t packetsSent = 0;

    void SetUp() override
    {
        RideRace::SetUp();
        setProgramFolders(); // the saved race goes into this folder's "Rider Performance"
        questions.install();
        ergosim::ErgometerSettings settings;
        settings.rpm = 90;
        ergometer = std::make_unique<testsupport::ModelErgometer>(settings);
        ASSERT_TRUE(ergometer->open());
        dir.write("dynavor.ini", "[ports]\nCOM7=" + ergometer->device() + "\n");
        trainer = std::make_unique<KadDynavor>(1, 7);
        ASSERT_NE(trainer->GetSerial(), nullptr) << "the pseudo-terminal did not open as COM7";
        trainer->GetSerial()->setCloseDelay(0);
        app.trainers[0] = trainer.get();
        app.prefs.riders[0].SetName("Anna");
    }
    void TearDown() override
    {
        RideRace::TearDown();
        app.trainers[0] = nullptr;
        trainer.reset();
    }

    // One packet on the line with that keypad byte; true once the port has taken it. (The load
    // commands the link sends stay unread: they do not matter here, and a few ticks' worth fit in
    // the line's buffer.)
    bool packet(int keypad = 0)
    {
        if (!ergometer->sendPacket(*trainer->GetSerial(), keypad)) {
            return false;
        }
        ++packetsSent;
        return true;
    }
    uint32_t packetsDecoded() const { return trainer->m_Link->packetsDelivered(); }
};

TEST_F(RideHandlebar, ShiftAndTwoWhileRunningResetsOnceAndDecodesEachPacketOnce)
{
    PACourse& r = enter();
    startRace();
    for (int tick = 0; tick < 30; ++tick) {
        for (int n = 0; n < 6; ++n) {
            ASSERT_TRUE(packet());
        }
        app.Tick(r);
    }
    ASSERT_EQ(r.View().state, RACE_RUNNING);
    ASSERT_EQ(packetsDecoded(), packetsSent);

    // Shift held, key 2 pressed and let go, shift let go: all on the line before the next tick,
    // the reset's question answered yes.
    questions.push(ScriptedQuestionBoxes::key(vk::F1));
    for (int keypad : {kShift, kShift | kTwo, kShift, 0, 0, 0}) {
        ASSERT_TRUE(packet(keypad));
    }
    app.Tick(r);

    EXPECT_EQ(r.View().state, RACE_WAITING);
    ASSERT_EQ(questions.shown().size(), 1u);
    EXPECT_EQ(questions.shown()[0].text, "Save Rider 1 Performance?");
    EXPECT_EQ(packetsDecoded(), packetsSent) << "packets decoded again";

    // The link goes on as before: each new packet is decoded once, and no key of the reset
    // reaches the ride again.
    for (int tick = 0; tick < 10; ++tick) {
        for (int n = 0; n < 6; ++n) {
            ASSERT_TRUE(packet());
        }
        app.Tick(r);
    }
    EXPECT_EQ(packetsDecoded(), packetsSent);
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_EQ(questions.shown().size(), 1u);
}

} // namespace
