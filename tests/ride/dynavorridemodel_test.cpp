// The link with the ride model it builds from the rider's gearing: the life cycle the ride and the
// message box drive, the brake command it sends, and the controller's slots.

#include "ride/dynavorridemodel.h"

#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"
#include "ride/dynavordecoder.h"
#include "ride/dynavorrtd.h"
#include "ride/physics.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

using platform::serial::PseudoTerminal;

namespace {

// The clock is declared before the ScopedClock that refers to it, so it is destroyed after it. The
// bike and the user are fixture members too and so outlive a link made in a test body, which
// receives plain pointers to both.
class RideLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        dir.write("bike1.ini", "[options]\nuse default gears=true\n");
        bike = std::make_unique<Bike>(1);
        user.SetWeightLb(180);
        // Fractional on purpose: the decoder holds whole limits, and 99.6 must become 100 while
        // 160.2 becomes 160, which shows rounding to nearest rather than cutting off.
        user.SetHrLimits(99.6f, 160.2f);
    }

    std::unique_ptr<dynavorRTD> makeLink(const std::string& port, User* u)
    {
        // No decoder is passed in, so with a bike present the link has to build its own ride
        // model. The weight argument is 0 because the user supplies the weight here.
        auto link = std::make_unique<dynavorRTD>(7, bike.get(), port.c_str(), "38400", nullptr, false, u, 0.0f,
                                                 nullptr, "ds.log", 0);
        link->setCloseDelay(0);
        return link;
    }

    testsupport::TempDir dir;
    platform::sys::FakeClock clock{100000};
    platform::sys::ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    std::unique_ptr<Bike> bike;
    User user;
};

} // namespace

TEST_F(RideLink, ABikeGivesTheLinkItsRideModel)
{
    // The port cannot be opened, yet the model is still built: it depends on the bike, not on a
    // working port.
    auto link = makeLink("COM999", &user);
    DynavorRideModel* model = link->rideModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(link->m_Decoder, &model->decoder());
    Decoder& d = *link->m_Decoder;
    EXPECT_TRUE(model->physics().m_Paused); // the brake controller starts paused
    EXPECT_FALSE(d.m_Paused);
    EXPECT_FALSE(d.m_Running);
    EXPECT_TRUE(d.m_StatusLatch);
    EXPECT_EQ(d.m_HrLower, 100);
    EXPECT_EQ(d.m_HrUpper, 160);
    // The total is the rider's 180 plus 20, the same 20 that turns 210 into 230 in the next test.
    EXPECT_EQ(model->physics().GetTotalMassLb(), 200);
    EXPECT_EQ(link->m_RiderWeightLb, 180);

    // Without a bike there is no gearing to build from, so both the model and the decoder pointer
    // stay null and must be checked before use.
    auto plain = std::make_unique<dynavorRTD>(7, nullptr, "COM999", "38400", nullptr, false, nullptr, 0.0f, nullptr,
                                              "ds.log", 0);
    EXPECT_EQ(plain->rideModel(), nullptr);
    EXPECT_EQ(plain->m_Decoder, nullptr);
}

TEST_F(RideLink, WithoutAUserTheGivenWeightCounts)
{
    // With a null user the model still has a user of its own, which takes the 210 passed as the
    // weight argument.
    auto link = std::make_unique<dynavorRTD>(7, bike.get(), "COM999", "38400", nullptr, false, nullptr, 210.0f,
                                             nullptr, "ds.log", 0);
    ASSERT_NE(link->rideModel(), nullptr);
    EXPECT_EQ(link->rideModel()->user().GetWeightLb(), 210);
    EXPECT_EQ(link->rideModel()->physics().GetTotalMassLb(), 230);
}

TEST_F(RideLink, ResetStartPauseAndResume)
{
    auto link = makeLink("COM999", &user);
    Physics& ph = link->rideModel()->physics();
    dynavorDecoder& d = link->rideModel()->decoder();
    // These values differ from a fresh state so that the later checks prove something. The gear
    // and the limits change after the link was built, so reset() passes only if it reads the bike
    // and the user again instead of keeping what it saw at construction.
    d.m_StatusLatch = true;
    d.m_PacketCount = 500;
    bike->NextDefaultGear();
    user.SetHrLimits(110, 150);

    link->reset();
    EXPECT_FALSE(d.m_Running);
    EXPECT_FALSE(d.m_Finished);
    EXPECT_TRUE(d.m_Paused);
    EXPECT_TRUE(ph.m_Paused);
    EXPECT_FALSE(d.m_StatusLatch); // until the ergometer reports it again
    EXPECT_EQ(d.m_GearInches, 98);
    EXPECT_EQ(d.m_HrLower, 110);
    EXPECT_EQ(d.m_HrUpper, 150);
    EXPECT_FALSE(d.GetStroke()->m_Valid);

    link->start();
    EXPECT_TRUE(d.m_Running);
    EXPECT_FALSE(d.m_Paused);
    EXPECT_FALSE(ph.m_Paused);
    // The count of 500 set above is cleared by the time start() returns, so a ride counts its
    // packets from zero.
    EXPECT_EQ(d.m_PacketCount, 0u);

    link->pause();
    EXPECT_TRUE(d.m_Paused);
    EXPECT_TRUE(d.IsPaused());
    link->resume();
    EXPECT_FALSE(d.m_Paused);
    EXPECT_FALSE(d.IsPaused());

    link->brakeStop(true);
    EXPECT_EQ(ph.m_BrakeStop, 1);
    link->brakeStop(false);
    EXPECT_EQ(ph.m_BrakeStop, 0);
}

TEST_F(RideLink, TheControllersSlots)
{
    auto link = makeLink("COM999", &user);
    Physics& ph = link->rideModel()->physics();
    // A step is 0.1, so 24.95 would go to 25.05, but the grade stops at 25. The step down then
    // starts from the limit and gives 24.9, compared with a tolerance because 0.1 has no exact
    // binary form.
    link->setGrade(24.95);
    link->gradeUp();
    EXPECT_EQ(link->getGrade(), 25);
    EXPECT_EQ(link->m_Decoder->m_Grade, 25);
    link->gradeDown();
    EXPECT_NEAR(link->getGrade(), 24.9, 1e-9);
    // Setting a wattage also switches the physics mode, as setConstant() does below; no separate
    // setMode() call is needed.
    link->setErgoWatts(180);
    EXPECT_EQ(ph.m_Mode, PHYSICS_ERGO);
    EXPECT_EQ(link->getErgoWatts(), 180);
    EXPECT_EQ(link->getTargetWatts(), 180);
    link->setConstant(1.0f);
    EXPECT_EQ(ph.m_Mode, PHYSICS_CONSTANT);
    link->setMode(PHYSICS_ROAD);
    EXPECT_EQ(ph.m_Mode, PHYSICS_ROAD);
    link->setWind(5);
    EXPECT_EQ(ph.m_Wind, 5);
    link->setDistanceMiles(2);
    EXPECT_EQ(ph.GetMiles(), 2);
    link->setStartMiles(1.5f);
    EXPECT_EQ(link->m_Decoder->m_StartMiles, 1.5f);
    link->setupWingate();
    EXPECT_EQ(link->filteredPower(), ph.GetFilteredRoadWatts());
}

TEST_F(RideLink, PacketsFromThePortReachTheDecoderAndTheCommandGoesBack)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    // The link opens the slave end, while the test plays the ergometer on the other end.
    auto link = makeLink(pty.slavePath(), &user);
    ASSERT_NE(link->serial(), nullptr);
    link->reset();
    link->start();

    // A steady 100 rpm with the brake reporting the command it was last sent.
    uint32_t period = static_cast<uint32_t>(bike->GetGearCadenceFactor() / 100 + 0.5);
    uint16_t brake = 0;
    // Frames of 50 ms: the ergometer's 10 packets arrive, the frame drains them and sends the
    // command, and the brake then reports the command it was sent.
    for (int frame = 0; frame < 20 * 30; ++frame) {
        // 600 frames of 50 ms make 30 seconds, and ten packets a frame make 200 a second.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 10; ++i) {
            DynavorDataFields f;
            f.flywheelPeriod = period;
            f.brakeCount = brake;
            DynavorPacket plain = makeDataPacket(f);
            DynavorPacket w = scrambleDynavorPacket(plain.bytes);
            bytes.insert(bytes.end(), w.bytes, w.bytes + DynavorPacket::kSize);
        }
        // Taken before writing, since reception runs on its own and could otherwise already be
        // included in the count.
        uint32_t before = link->serial()->bytesReceived();
        ASSERT_TRUE(pty.writeAll(bytes.data(), bytes.size()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return link->serial()->bytesReceived() >= before + bytes.size(); }));
        while (link->update(-1) == 0) {
        }
        // 50 ms is longer than the 47 ms pacing of load commands, so the unforced send below goes
        // out in every frame.
        clock.advance(50);
        link->sendLoad(false);
        // Closes the loop: the next frame's packets report this value as the brake's position.
        brake = link->commandBytes().value();
    }
    EXPECT_TRUE(link->communicating());
    EXPECT_NEAR(link->m_Decoder->m_Rpm, 100, 1);
    EXPECT_NEAR(link->m_Decoder->m_Watts, 429, 15);
    EXPECT_NEAR(brake, 468, 35);
    // The load commands arrive at the ergometer's side.
    std::vector<uint8_t> sent = pty.readFor(3, 2000);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], 0x80);
}
