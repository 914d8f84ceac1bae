// Attempting an interstitial with no ad controller alive: every caller writes one error line and
// goes on with the rest of its steps, so the game never stays frozen, unpaid or in the old scene.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/game_fixture.hpp"
#include "wallet/money.hpp"

namespace {

using game::Money;

// The error line of a skipped attempt: the caller, its object and its operation.
std::string skipped(const std::string& behaviour, const std::string& object, const std::string& operation) {
    return behaviour + " on '" + object + "' (" + operation + "): no ad controller, the interstitial is skipped";
}
const std::string kArrival = skipped("ManagerMain", "Manager", "onStart");

// A scene with every caller of an interstitial attempt and buttons for them, and no ad controller.
// The failure volume is inactive until a case shows it, so its start-up attempt is its own case.
const std::string kNoAds = R"({"objects": [
  {"name": "Wallet", "components": [{"type": "Money"}]},
  {"name": "Manager", "components": [{"type": "ManagerMain", "RatePanel": "RatePanel", "AdText": "Notice"}]},
  {"name": "Pause", "components": [{"type": "pause", "PausePanel": "PausePanel"}]},
  {"name": "Lose", "active": false, "components": [{"type": "BoxCollider", "size": [2, 2, 2], "trigger": true},
    {"type": "BonusLose", "LosePanel": "LosePanel"}]},
  {"name": "Runner", "tag": "Player", "position": [50, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
  {"name": "CityFinish", "active": false, "components": [{"type": "Finish", "Pause_BTN": "PauseButton", "Coin": 1000,
    "FinishSound": "Sound"}], "children": [
    {"name": "Collect", "components": [{"type": "Button", "onClick": [{"target": "CityFinish", "behaviour": "Finish", "op": "Collect"}]}]}]},
  {"name": "BonusFinish", "active": false, "components": [{"type": "Finish", "Pause_BTN": "PauseButton", "Coin": 3000,
    "Diamond": 2, "CoinText": "Label", "DiamondText": "Label", "FinishSound": "Sound", "bonusLvl": true}], "children": [
    {"name": "Collect", "components": [{"type": "Button", "onClick": [{"target": "BonusFinish", "behaviour": "Finish", "op": "BonusLvlCollect"}]}]}]},
  {"name": "PauseButton", "components": [{"type": "Button", "onClick": [{"target": "Pause", "behaviour": "pause", "op": "pausee"}]}]},
  {"name": "Reload", "components": [{"type": "Button", "onClick": [{"target": "Pause", "behaviour": "pause", "op": "LevelName", "arg": "Bonus"}]}]},
  {"name": "RatePanel", "active": false}, {"name": "Notice", "active": false},
  {"name": "PausePanel", "active": false}, {"name": "LosePanel", "active": false},
  {"name": "Sound", "components": [{"type": "SoundSource"}]},
  {"name": "Label", "components": [{"type": "TextLabel", "text": ""}]}
]})";

// The table's cases act on the running game through this fixture, so its helpers are public.
class NoAdControllerTest : public cityline::testing::GameTest {
public:
    using GameTest::game;
    using GameTest::world;
    std::size_t lines(engine::LogLevel level, const std::string& text = {}) {
        std::size_t count = 0;
        for (const auto& line : game().history()) count += line.level == level && (text.empty() || line.text == text) ? 1 : 0;
        return count;
    }
    float timeScale() { return world().time().timeScale(); }
    float volume() { return world().audio().volume(); }
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
    // Shows a finish panel as the trigger router does: frozen game, panel open.
    void openFinish(const char* path) {
        world().time().setTimeScale(0.0f);
        game().object(path).setActive(true);
        game().frames(1);
    }
};

struct Case {
    const char* name;
    // What the player does after the city manager's arrival (whose own attempt is one line).
    std::function<void(NoAdControllerTest&)> act;
    // The error line of the action's one interstitial attempt.
    std::string attempt;
    std::function<void(NoAdControllerTest&)> check;
};

class EveryCaller : public NoAdControllerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryCaller, WritesOneErrorLineAndFinishesItsSteps) {
    startWith("NoAds", kNoAds);
    game().frames(1);
    ASSERT_EQ(lines(engine::LogLevel::Error, kArrival), 1u) << lastLogLine();
    GetParam().act(*this);
    EXPECT_EQ(lines(engine::LogLevel::Error, GetParam().attempt), 1u) << lastLogLine();
    EXPECT_EQ(lines(engine::LogLevel::Error), 2u) << "no other error: " << lastLogLine();
    GetParam().check(*this);
}

const Case kCases[] = {
    {"NoticeCycle",
     [](NoAdControllerTest& t) {
         t.world().time().setTimeScale(100.0f);
         t.game().seconds(1.03);  // 103 s of game time
         EXPECT_TRUE(t.visible("Notice"));
         t.game().seconds(0.02);
     },
     skipped("ManagerMain", "Manager", "adBacel"),
     [](NoAdControllerTest& t) {
         EXPECT_FALSE(t.visible("Notice"));
         t.game().seconds(0.92);  // about 197 s: the next notice is up
         EXPECT_TRUE(t.visible("Notice"));
     }},
    {"CityCollect",
     [](NoAdControllerTest& t) {
         t.openFinish("CityFinish");
         ASSERT_TRUE(t.game().press("CityFinish/Collect"));
     },
     skipped("Finish", "CityFinish", "Collect"),
     [](NoAdControllerTest& t) {
         EXPECT_EQ(Money::money, 1000);
         EXPECT_EQ(t.timeScale(), 1.0f);
         EXPECT_FALSE(t.visible("CityFinish"));
         t.game().seconds(4.1);
         EXPECT_TRUE(t.visible("RatePanel")) << "the rate prompt still comes";
     }},
    {"BonusCollect",
     [](NoAdControllerTest& t) {
         t.openFinish("BonusFinish");
         ASSERT_TRUE(t.game().press("BonusFinish/Collect"));
         t.game().frames(1);
     },
     skipped("Finish", "BonusFinish", "BonusLvlCollect"),
     [](NoAdControllerTest& t) {
         EXPECT_EQ(Money::money, 3000);
         EXPECT_EQ(Money::diamond, 2);
         EXPECT_EQ(t.timeScale(), 1.0f);
         EXPECT_EQ(t.world().currentScene(), "ToCity");
     }},
    {"Pause",
     [](NoAdControllerTest& t) { ASSERT_TRUE(t.game().press("PauseButton")); },
     skipped("pause", "Pause", "pausee"),
     [](NoAdControllerTest& t) {
         EXPECT_EQ(t.timeScale(), 0.0f);
         EXPECT_EQ(t.volume(), 0.0f);
         EXPECT_TRUE(t.visible("PausePanel"));
     }},
    {"Reload",
     [](NoAdControllerTest& t) {
         t.world().time().setTimeScale(0.0f);
         t.world().audio().setVolume(0.0f);
         ASSERT_TRUE(t.game().press("Reload"));
         t.game().frames(1);
     },
     skipped("pause", "Pause", "LevelName"),
     [](NoAdControllerTest& t) {
         EXPECT_EQ(t.world().currentScene(), "Bonus");
         EXPECT_EQ(t.timeScale(), 1.0f);
         EXPECT_EQ(t.volume(), 1.0f);
     }},
    {"FailureVolumeStart",
     [](NoAdControllerTest& t) {
         t.game().object("Lose").setActive(true);
         t.game().frames(1);
     },
     skipped("BonusLose", "Lose", "onStart"),
     [](NoAdControllerTest& t) {
         t.game().object("Runner").setPosition({0, 0, 0});
         t.game().frames(2);
         EXPECT_TRUE(t.visible("LosePanel")) << "the failure volume still works";
         EXPECT_EQ(t.timeScale(), 0.0f);
     }},
};

INSTANTIATE_TEST_SUITE_P(NoAdController, EveryCaller, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
