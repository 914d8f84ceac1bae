// The opening cutscene: the help button cannot be pressed early, the turn is relative to the
// heading at the press, and play ends with the play state machine.

#include "support/game_fixture.hpp"

namespace {

class GameStartTest : public cityline::testing::GameTest {
protected:
    void startOpening() {
        ASSERT_TRUE(game().start("Opening"));
        game().frames(1);
    }
};

TEST_F(GameStartTest, TheHelpButtonCannotBePressedBeforeTheStop) {
    startOpening();
    game().seconds(13.6);
    std::string why;
    EXPECT_FALSE(game().press("Canvas/HelpButton", &why));
    EXPECT_EQ(world().time().timeScale(), 0.8f);
    game().seconds(0.2);
    EXPECT_TRUE(game().press("Canvas/HelpButton", &why)) << why;
    EXPECT_EQ(world().time().timeScale(), 1.0f);
}

TEST_F(GameStartTest, TheTurnAddsToTheHeadingAtThePressAndPlayEndsWithTheGeneralStateMachine) {
    startOpening();
    game().seconds(14);
    game().object("Person").setEulerAngles({0, 200, 0});
    ASSERT_TRUE(game().press("Canvas/HelpButton"));
    EXPECT_NEAR(game().object("Person").eulerAngles().y, 185.0f, 0.001f);
    game().seconds(18);
    auto* animator = game().object("Person").findComponent<platform::Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->controller(), nullptr);
    EXPECT_EQ(animator->currentState(), "Stand");
    EXPECT_TRUE(game().object("Alert").activeInHierarchy());
}

}  // namespace
