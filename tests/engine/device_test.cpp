// The device the game runs on, as the engine stands in for it: the clock (its ISO 8601 forms, how
// it runs with the frames and survives the runs of a session), the outward links, the frame rate
// the device manages capped by the one the game asks for, and frames made long on purpose.

#include <gmock/gmock.h>

#include "game/config.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::UtcTime;

// Reads the device clock and opens links, as the game's menus do.
class Gizmo : public platform::Behaviour {
public:
    // Counts up from the load, so a test takes the difference between two readings to learn how
    // many fixed steps one frame ran.
    std::int32_t fixedSteps = 0;
    // Zero, the default, means onWake leaves the target rate alone; a negative value is passed on
    // to the engine.
    std::int32_t askedRate = 0;

    static void bind(platform::Binder<Gizmo>& b) { b.field("askedRate", &Gizmo::askedRate).op("open", &Gizmo::open); }
    void onWake() override {
        if (askedRate != 0) time().setTargetFrameRate(askedRate);
    }
    void onFixedStep() override { ++fixedSteps; }
    // Keeps the time as the frame hook saw it. The tests expect it to equal the clock read after
    // the frames, so the clock must move before this hook runs.
    void onFrame() override { seen = runtime().clock().now(); }
    void open(std::string url) { runtime().links().openUrl(url); }

    UtcTime seen{};
};

class DeviceTest : public cityline::testing::GameTest {
protected:
    DeviceTest() {
        registry.add<Gizmo>("Gizmo");
        game().addScene("S", R"({"objects": [{"name": "G", "components": [{"type": "Gizmo"}]}]})");
    }
    // Writes the rate into the scene text, so the request arrives through the designer field and
    // onWake. The cap test calls this for each row under the same scene name, so the latest text
    // must be the one that starts. ASSERT_TRUE needs a void function, and a failed start ends this
    // helper, not the test that called it.
    void startAskingFor(int rate) {
        game().addScene("Asking", R"({"objects": [{"name": "G", "components": [{"type": "Gizmo", "askedRate": )" +
                                      std::to_string(rate) + "}]}]}");
        ASSERT_TRUE(game().start("Asking")) << lastLogLine();
    }
    Gizmo& gizmo() { return behaviour<Gizmo>("G"); }
    static std::string at(UtcTime time) { return platform::formatUtc(time); }
    static UtcTime utc(std::string_view text) { return platform::parseUtc(text).value(); }
};

TEST(UtcTextTest, TheIsoFormsReadAsTheMomentTheyNameAndNothingElseReads) {
    // The rows fix the edges of the format. The time may be left out, but an hour needs its
    // minutes; a fraction has one to three digits, so .5 is 500 ms and .1234 is refused; Z is
    // accepted and a +02:00 offset is not. 29 February reads in 2024 and fails in 2026.
    const struct {
        const char* text;
        const char* moment;  // as formatUtc writes it; null: not a moment
    } cases[] = {
        {"2026-12-24T10:00", "2026-12-24T10:00:00Z"},
        {"2026-12-24 10:00", "2026-12-24T10:00:00Z"},
        {"2026-12-24T10:00:30Z", "2026-12-24T10:00:30Z"},
        {"2026-12-24", "2026-12-24T00:00:00Z"},
        {"2026-12-24T10:00:00.5", "2026-12-24T10:00:00.500Z"},
        {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {"1970-01-01T00:00", "1970-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.999", "9999-12-31T23:59:59.999Z"},
        {"2026-02-29T10:00", nullptr},
        {"2026-04-31", nullptr},
        {"2026-12-24T24:00", nullptr},
        {"2026-12-24T10:60", nullptr},
        {"2026-12-24T10:00:60", nullptr},
        {"1969-12-31T23:59", nullptr},
        {"2026-12-24T10:00+02:00", nullptr},
        {"2026-12-24T10", nullptr},
        {"2026-1-24", nullptr},
        {"26-12-24", nullptr},
        {"2026-12-24T10:00:00.", nullptr},
        {"2026-12-24T10:00:00.1234", nullptr},
        {"2026-12-24TT10:00", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto read = platform::parseUtc(c.text);
        if (c.moment) {
            ASSERT_TRUE(read) << c.text;
            EXPECT_EQ(platform::formatUtc(*read), c.moment) << c.text;
        } else {
            // The message is built only when the check fails, that is when there is a value, so
            // the dereference does not meet an empty result.
            EXPECT_FALSE(read) << c.text << " read as " << platform::formatUtc(*read);
        }
    }
    EXPECT_EQ(platform::formatUtc(platform::kEarliestUtc), "1970-01-01T00:00:00Z");
    EXPECT_EQ(platform::formatUtc(platform::latestUtc()), "9999-12-31T23:59:59.999Z");
}

TEST_F(DeviceTest, TheClockStartsAtAFixedMomentAndRunsWithRealTimeEvenWhileTheGameIsPaused) {
    ASSERT_TRUE(game().start("S"));
    EXPECT_EQ(at(world().clock().now()), "2026-01-01T00:00:00Z");
    game().frames(60);
    EXPECT_EQ(at(gizmo().seen), "2026-01-01T00:00:01Z");
    // A zero scale stops game time, yet the 30 frames still add half a second to the clock, and
    // the frame hook still runs to see it.
    world().time().setTimeScale(0.0f);
    game().frames(30);
    EXPECT_EQ(at(world().clock().now()), "2026-01-01T00:00:01.500Z");
    EXPECT_EQ(gizmo().seen, world().clock().now());
}

TEST_F(DeviceTest, TheClockIsTheDevicesSoItKeepsItsTimeAcrossRestartsAndKills) {
    game().deviceClock().set(utc("2026-12-24T10:00"));
    ASSERT_TRUE(game().start("S"));
    game().frames(60);
    // The first run ends at 10:00:01, and the next carries on from there instead of going back to
    // the fixed starting moment.
    ASSERT_TRUE(game().restart("S"));
    EXPECT_EQ(at(world().clock().now()), "2026-12-24T10:00:01Z");
    // 86400 seconds are one day, so the next run starts at 10:00:01 on the 25th. Its one frame
    // adds 16.67 ms, which shows as .016 because parts of a millisecond are cut off, not rounded.
    game().deviceClock().advance(86400.0);
    game().kill();
    ASSERT_TRUE(game().start("S"));
    game().frames(1);
    EXPECT_EQ(at(gizmo().seen), "2026-12-25T10:00:01.016Z");
}

TEST_F(DeviceTest, TheClockStopsAtTheLastMomentItCanShowAndCanBeSetBack) {
    ASSERT_TRUE(game().start("S"));
    engine::DeviceClockStandin& clock = game().deviceClock();
    // One second is left and 120 frames last two, so the clock must hold at the last millisecond
    // instead of passing it.
    clock.set(utc("9999-12-31T23:59:59"));
    game().frames(120);
    EXPECT_EQ(at(clock.now()), "9999-12-31T23:59:59.999Z");
    clock.advance(1e300);
    EXPECT_EQ(at(clock.now()), "9999-12-31T23:59:59.999Z");
    clock.set(utc("2026-03-01"));
    // A negative step changes nothing; moving the clock back takes a set, as on the line above.
    clock.advance(-5.0);
    EXPECT_EQ(at(clock.now()), "2026-03-01T00:00:00Z");
}

TEST_F(DeviceTest, EveryLinkOpenedIsRecordedInOrderForTheRun) {
    ASSERT_TRUE(game().start("S"));
    world().callOperation(gizmo(), *gizmo().classInfo().op("open"), platform::FieldValue{std::string(game::kPrivacyPolicyLink)});
    world().callOperation(gizmo(), *gizmo().classInfo().op("open"), platform::FieldValue{std::string(game::kStoreLink)});
    world().callOperation(gizmo(), *gizmo().classInfo().op("open"), platform::FieldValue{std::string(game::kPrivacyPolicyLink)});
    EXPECT_THAT(world().linksStandin().opened(),
                testing::ElementsAre(game::kPrivacyPolicyLink, game::kStoreLink, game::kPrivacyPolicyLink));
    // Repeats are kept, so a link opened twice counts as two, and one that was not opened gives
    // zero.
    EXPECT_EQ(world().linksStandin().timesOpened(game::kPrivacyPolicyLink), 2u);
    EXPECT_EQ(world().linksStandin().timesOpened(game::kVideoChannelLink), 0u);
    // A restart begins with an empty record, unlike the device clock, which carries over.
    ASSERT_TRUE(game().restart("S"));
    EXPECT_THAT(world().linksStandin().opened(), testing::IsEmpty());
}

TEST(GameLinksTest, TheSixOutwardLinksAreDistinctWebAddresses) {
    const std::string_view links[] = {game::kStoreLink,     game::kDeveloperPageLink, game::kPrivacyPolicyLink,
                                      game::kFacebookLink,  game::kInstagramLink,     game::kVideoChannelLink};
    for (std::size_t i = 0; i < std::size(links); ++i) {
        EXPECT_TRUE(links[i].starts_with("https://")) << links[i];
        EXPECT_EQ(links[i].find_first_of(" \"<>"), std::string_view::npos) << links[i];
        // Comparing with the earlier entries alone covers each pair once: 15 pairs for six links.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(links[i], links[j]);
    }
    // The store page and the developer page are both in the store the game is sold in.
    EXPECT_TRUE(game::kDeveloperPageLink.starts_with("https://play.google.com/store/apps/"));
    EXPECT_TRUE(game::kStoreLink.starts_with("https://play.google.com/store/apps/"));
}

TEST_F(DeviceTest, TheFrameRateTheGameAsksForCapsTheRateTheDeviceManages) {
    // The expected count is the smaller of the two rates when the asked one is above zero; zero
    // and below set no cap. So 120 with 60 gives 60, 120 with 200 stays 120, and 1000 with 1 gives
    // a single frame one second long.
    const struct {
        int device;
        int asked;  // 0: the game asks for nothing
        int steps;  // frames in one second of real time
    } cases[] = {
        {120, 60, 60}, {30, 60, 30}, {60, 60, 60}, {120, 0, 120}, {120, -1, 120}, {120, 200, 120}, {1000, 1, 1},
    };
    for (const auto& c : cases) {
        game().setFps(c.device);
        startAskingFor(c.asked);
        const std::int64_t before = world().time().frameCount();
        game().seconds(1.0);
        EXPECT_EQ(world().time().frameCount() - before, c.steps) << c.device << " fps asked for " << c.asked;
        EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 1.0f / static_cast<float>(c.steps)) << c.device << " " << c.asked;
        // The cap leaves the device's own rate as it was set, so fps() still gives 120 where 60
        // frames ran.
        EXPECT_EQ(world().fps(), c.device);
    }
}

TEST_F(DeviceTest, TheGameAsksForSixtySoAFastDeviceStepsAtSixtyAndASlowOneKeepsItsOwn) {
    for (const auto& [device, steps] : {std::pair{120, 60}, std::pair{30, 30}}) {
        game().setFps(device);
        ASSERT_TRUE(game().start("MainMenu")) << lastLogLine();
        game().frames(1);  // the ad controller asks for its rate as it wakes
        EXPECT_EQ(world().time().targetFrameRate(), game::kTargetFrameRate);
        EXPECT_EQ(world().frameRate(), steps) << device;
        const std::int64_t before = world().time().frameCount();
        game().seconds(2.0);
        EXPECT_EQ(world().time().frameCount() - before, 2 * steps) << device;
    }
}

TEST_F(DeviceTest, ALongFrameLastsWhatWasSetThenTheFramesGoBackToTheRate) {
    ASSERT_TRUE(game().start("S"));
    game().frames(1);
    // Earlier frames may have run fixed steps already, so the long frame is measured from here.
    const int stepsBefore = gizmo().fixedSteps;
    world().setNextFrameTimes(2.0, 1);
    game().frames(1);
    EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 2.0f);
    EXPECT_FLOAT_EQ(world().time().frameTime(), 2.0f);
    // A long frame runs at most 17 fixed steps, so the next frame is not stalled.
    EXPECT_EQ(gizmo().fixedSteps - stepsBefore, engine::World::kMaxFixedStepsPerFrame);
    game().frames(1);
    EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 1.0f / 60.0f);

    // Two long frames, then the rate: a second and a half is the two and 30 short ones.
    world().setNextFrameTimes(0.5, 2);
    // framesFor works out a count without using up the long frames: after three questions both are
    // still waiting for seconds(1.5) below.
    EXPECT_EQ(world().framesFor(1.5), 2 + 30);
    EXPECT_EQ(world().framesFor(0.5), 1);
    EXPECT_EQ(world().framesFor(0.0), 0);
    const double before = world().time().gameTime();
    game().seconds(1.5);
    EXPECT_NEAR(world().time().gameTime() - before, 1.5, 1e-4);
    EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 1.0f / 60.0f);

    // A wait shorter than the long frames leaves the rest of them for later.
    world().setNextFrameTimes(0.5, 3);
    // One second takes two of the three long frames, so the next single frame is the third.
    game().seconds(1.0);
    game().frames(1);
    EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 0.5f);
    game().frames(1);
    EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 1.0f / 60.0f);
}

TEST_F(DeviceTest, AFrameLengthThatIsNoLengthLeavesTheRateAlone) {
    ASSERT_TRUE(game().start("S"));
    // NaN is listed because it fails every ordered comparison, so a plain test for zero or less
    // would let it through.
    for (const double length : {0.0, -1.0, std::nan("")}) {
        world().setNextFrameTimes(length, 5);
        game().frames(1);
        EXPECT_FLOAT_EQ(world().time().unscaledFrameTime(), 1.0f / 60.0f) << length;
    }
    // However long the wait, the count of frames stays a count.
    EXPECT_EQ(world().framesFor(1e300), std::numeric_limits<int>::max());
}

}  // namespace
