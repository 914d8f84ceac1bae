// The clock kit, the display kit and the item selector, driven by the game's behaviours through the
// engine: ClockTimer's start values with wrap and carry, direction, speed and blinking; CleanUpAll
// over the active options displays; DisplayFrame's display; the showcase's picks and purchases.

#include <string>

#include "effects/clean_up_all.hpp"
#include "effects/clock_timer.hpp"
#include "effects/display_frame.hpp"
#include "effects/game_manager.hpp"
#include "engine/kits/clock_kit.hpp"
#include "engine/kits/display_kit.hpp"
#include "engine/kits/item_selector.hpp"
#include "support/game_fixture.hpp"

namespace {

// Builds the JSON of a Tower that carries the ClockTimer, with the digital Face and the analog
// Dial as its children. The start values go in unchecked, so a test can hand the clock 60 minutes
// or -1 seconds; secondsGroup decides whether Face shows seconds.
std::string clockScene(int h, int m, int s, bool reverse, bool flicker, bool secondsGroup) {
    return R"({"objects": [{"name": "Tower", "components": [{"type": "ClockTimer", "initialHoursValue": )" + std::to_string(h) +
           R"(, "initialMinutesValue": )" + std::to_string(m) + R"(, "initialSecondsValue": )" + std::to_string(s) +
           R"(, "reverse": )" + (reverse ? "true" : "false") + R"(, "pointFlicker": )" + (flicker ? "true" : "false") +
           R"(}], "children": [{"name": "Face", "components": [{"type": "DigitalClock", "seconds": )" + (secondsGroup ? "true" : "false") +
           R"(}]}, {"name": "Dial", "components": [{"type": "AnalogClock"}]}]}]})";
}

class KitsTest : public cityline::testing::GameTest {
protected:
    engine::DigitalClockComponent& digital() { return behaviour<engine::DigitalClockComponent>("Tower/Face"); }
    engine::AnalogClockComponent& analog() { return behaviour<engine::AnalogClockComponent>("Tower/Dial"); }
    // The digital clock's time with its separator lit.
    std::string shown() {
        // A dark separator is a space in the text. Turning it back into a colon on a copy keeps
        // the comparisons independent of where the blink happens to be.
        std::string text = digital().text;
        for (char& c : text) {
            if (c == ' ') c = ':';
        }
        return text;
    }
};

TEST_F(KitsTest, ClockStartValuesWrapAndCarryIntoTheNextGroup) {
    struct Case {
        int h, m, s;
        bool reverse;
        const char* shown;
    };
    // A value past its range becomes 0 and carries one, whatever the excess: 75 minutes give
    // 01:00:00, not 01:15:00, and 25 hours give 00, not 01. A value below zero becomes the highest
    // of its group and borrows one, so 10:-1:30 reads 09:59:30. Carries ripple on: 23:59:60 runs
    // through minutes and hours to 00:00:00.
    for (const Case c : {Case{10, 59, 30, false, "10:59:30"}, Case{10, 60, 30, false, "11:00:30"}, Case{10, -1, 30, false, "09:59:30"},
                         Case{23, 59, 60, false, "00:00:00"}, Case{25, 0, 0, false, "00:00:00"}, Case{0, 0, -1, false, "23:59:59"},
                         Case{0, 75, 0, true, "01:00:00"}, Case{7, 5, 3, true, "07:05:03"}}) {
        SCOPED_TRACE(c.shown);
        game().setFps(30);
        startWith("Clock", clockScene(c.h, c.m, c.s, c.reverse, true, true));
        // Read straight after the start with no frame run, so the time on show is the set-up value
        // and nothing has been counted yet.
        EXPECT_EQ(shown(), c.shown);
        game().kill();
    }
}

TEST_F(KitsTest, TheDigitalClockCountsUpOrDownAtItsSpeedAndTheHandsFollow) {
    game().setFps(30);
    startWith("Clock", clockScene(10, 59, 30, false, true, true));
    // The dial holds seconds since midnight, here 36000 + 3540 + 30 = 39570, and has them before
    // any frame runs.
    EXPECT_EQ(analog().dialSeconds, 10 * 3600 + 59 * 60 + 30);
    // The extra hundredth keeps rounding in the summed frame times from leaving the clock one
    // second short of the full 30.
    game().seconds(30.01);
    EXPECT_EQ(shown(), "11:00:00");
    EXPECT_NEAR(analog().dialSeconds, 11 * 3600, 0.1);
    EXPECT_FLOAT_EQ(analog().speed, 1.0f);
    game().kill();

    startWith("Clock", clockScene(10, 59, 30, true, true, true));
    game().seconds(30.01);
    EXPECT_EQ(shown(), "10:59:00") << "counting down";
    EXPECT_FLOAT_EQ(analog().speed, -1.0f) << "the hands run backwards";
    EXPECT_NEAR(analog().dialSeconds, 10 * 3600 + 59 * 60, 0.1);
    // Speed changes reach the digital clock on the next frame; the hands keep theirs.
    behaviour<game::ClockTimer>("Tower").clockSpeed = 60.0f;
    // At speed 60 one second of game time is a minute on the clock, and the direction stays down:
    // 10:59:00 becomes 10:58:00.
    game().seconds(1.0);
    EXPECT_EQ(shown(), "10:58:00");
    EXPECT_FLOAT_EQ(analog().speed, -1.0f);
}

TEST_F(KitsTest, AClockWithoutSecondsStepsAMinuteAMinute) {
    game().setFps(30);
    startWith("Clock", clockScene(10, 59, 30, false, true, false));
    EXPECT_EQ(shown(), "10:59");
    // The 30 start seconds do not count towards the first minute: the step comes 60 seconds after
    // the start, not 30. The two checks fall at 59.9 and 60.1 seconds, one on each side of it.
    game().seconds(59.9);
    EXPECT_EQ(shown(), "10:59");
    game().seconds(0.2);
    EXPECT_EQ(shown(), "11:00");
}

TEST_F(KitsTest, TheSeparatorBlinksUnlessPointFlickerIsOff) {
    for (const bool flicker : {true, false}) {
        SCOPED_TRACE(flicker);
        game().setFps(30);
        startWith("Clock", clockScene(1, 2, 3, false, flicker, true));
        bool everDark = false;
        // Forty frames at 30 a second are about 1.3 seconds, which has to include a dark phase
        // when blinking is on. everDark latches, so a single dark frame is enough, and with
        // blinking off a single one fails the test.
        for (int i = 0; i < 40; ++i) {
            game().frames(1);
            everDark = everDark || !digital().pointsLit;
        }
        EXPECT_EQ(everDark, flicker);
        EXPECT_EQ(digital().blinking(), flicker);
        game().kill();
    }
}

TEST_F(KitsTest, ShowingTheClockAgainSetsItUpAgain) {
    game().setFps(30);
    startWith("Clock", clockScene(10, 59, 30, false, true, true));
    game().seconds(5.01);
    EXPECT_EQ(shown(), "10:59:35");
    game().object("Tower").setActive(false);
    game().frames(1);
    game().object("Tower").setActive(true);
    // No frame runs between showing the tower and this check, so the set-up must happen within
    // setActive itself. The five counted seconds are dropped and the clock is back at its start
    // values.
    EXPECT_EQ(shown(), "10:59:30");
}

TEST_F(KitsTest, CleanUpAllCleansEveryActiveOptionsDisplayAndDisplayFrameFindsItsDisplay) {
    // Shop has three meshes for two pivots, so M2 is the surplus one. Garage has no child groups
    // at all, which the clean-up must cope with, and Stored starts inactive.
    startWith("Displays", R"({"objects": [
        {"name": "Menu", "components": [{"type": "CleanUpAll"}]},
        {"name": "Shop", "components": [{"type": "OptionsDisplay"}], "children": [
          {"name": "Pivots", "children": [{"name": "P0"}, {"name": "P1"}]},
          {"name": "Meshes", "children": [{"name": "M0"}, {"name": "M1"}, {"name": "M2"}]},
          {"name": "Colliders", "children": [{"name": "C0"}]}]},
        {"name": "Garage", "components": [{"type": "OptionsDisplay"}]},
        {"name": "Stored", "active": false, "components": [{"type": "OptionsDisplay"}]},
        {"name": "Frame", "components": [{"type": "SelectedObjectDisplay"}, {"type": "DisplayFrame"}]}]})");
    game().frames(1);
    behaviour<game::CleanUpAll>("Menu").CleanupScene();
    game().frames(1);
    EXPECT_EQ(behaviour<engine::OptionsDisplayComponent>("Shop").cleanUps, 1);
    EXPECT_EQ(behaviour<engine::OptionsDisplayComponent>("Garage").cleanUps, 1);
    EXPECT_EQ(behaviour<engine::OptionsDisplayComponent>("Stored").cleanUps, 0) << "a hidden display is left alone";
    EXPECT_EQ(game().find("Shop/Meshes/M2"), nullptr) << "a mesh beyond the pivots is gone";
    // M1 has a pivot to match, so it is kept but switched off, unlike M2, which is removed.
    EXPECT_FALSE(game().object("Shop/Meshes/M1").activeSelf());
    EXPECT_EQ(behaviour<game::DisplayFrame>("Frame").displaySelectdObjects.getIfAlive(),
              game().object("Frame").findComponent<platform::SelectedObjectDisplay>());
}

TEST_F(KitsTest, TheItemSelectorHandsTheShowcaseItsPickAndDrivesThePurse) {
    // The arguments written under onSelect and onPurchase, Items/Cap and 0, are only placeholders:
    // the selector passes its current item and that item's price instead. The test relies on this
    // when it expects Boot and a cost of 250.
    startWith("Selector", R"({"objects": [
        {"name": "Point", "position": [0, 0, 5]},
        {"name": "Table", "components": [{"type": "GameManager", "PosInMainScreen": "Point", "Coins": 400}]},
        {"name": "Items", "template": true, "children": [
          {"name": "Cap", "components": [{"type": "ItemsManager"}, {"type": "Renderer", "size": [1, 1, 1]}]},
          {"name": "Boot", "components": [{"type": "ItemsManager"}, {"type": "Renderer", "size": [1, 1, 1]}]}]},
        {"name": "Selector", "components": [{"type": "ItemSelector", "items": ["Items/Cap", "Items/Boot"], "prices": [100, 250],
          "onSelect": [{"target": "Table", "behaviour": "GameManager", "op": "SelectedCharacter", "arg": "Items/Cap"}],
          "onPurchase": [{"target": "Table", "behaviour": "GameManager", "op": "Purchase", "arg": 0}],
          "onReset": [{"target": "Table", "behaviour": "GameManager", "op": "ResetPurshase"}]}]}]})");
    game().frames(1);
    auto& selector = behaviour<engine::ItemSelector>("Selector");
    auto& table = behaviour<game::GameManager>("Table");
    // The selection starts at index 0, the Cap, so one step reaches the Boot. Paging alone places
    // nothing on the table; Confirm fires onSelect.
    selector.Next();
    selector.Confirm();
    game().frames(1);
    // Stops the test here if nothing was placed, since child(0) on the next line needs a child.
    ASSERT_EQ(game().object("Table").childCount(), 1u);
    EXPECT_EQ(game().object("Table").child(0).name(), "Boot(Clone)");
    // The purse goes 400 - 250 = 150; the second Boot costs more than 150 and is refused. Back on
    // the Cap, 150 - 100 = 50 remain, and 250 + 100 = 350 have been spent.
    selector.Buy();
    EXPECT_EQ(table.Coins, 150);
    selector.Buy();
    EXPECT_EQ(table.Coins, 150) << "more than is left: nothing";
    selector.Previous();
    selector.Buy();
    EXPECT_EQ(table.Coins, 50);
    EXPECT_EQ(table.CoinsSpent, 350);
    // Resetting gives the 350 spent back to the purse, 50 + 350 = 400, and clears the spent total.
    selector.Reset();
    EXPECT_EQ(table.Coins, 400);
    EXPECT_EQ(table.CoinsSpent, 0);
    // The selection is at 0 here, so a step back lands on index 1, the last of the two items.
    selector.Previous();
    EXPECT_EQ(selector.selected, 1) << "paging wraps";
}

}  // namespace
