// The home screen's intro on the shipped menu scene, step by step in scaled game time.

#include <string>

#include "engine/animation/animator.hpp"
#include "engine/scene/components.hpp"
#include "support/game_fixture.hpp"

namespace {

class HomeTest : public cityline::testing::GameTest {};

// What the scene must look like at one instant; the test compares all three properties at each
// instant.
struct Moment {
    double at;  // seconds of game time since the scene started
    const char* state;
    bool atOrigin;
    bool panelShown;
};

TEST_F(HomeTest, TheIntroStepsComeAtTheirTimesAndStretchWithTheTimeScale) {
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE("time scale " + std::to_string(scale));
        ASSERT_TRUE(game().start("MainMenu"));
        world().time().setTimeScale(scale);
        double now = 0.0;
        // The moments come in pairs 0.2 s apart, around the changes near 4.5, 10.5 and 18 s. They
        // must stay in ascending order, since each step advances by the difference from the last.
        for (const Moment& moment : {Moment{4.4, "idle", false, false}, Moment{4.6, "anim1", false, false},
                                     Moment{10.4, "idle", false, false}, Moment{10.6, "anim2", true, false},
                                     Moment{17.9, "anim2", true, false}, Moment{18.1, "anim2", true, true}}) {
            SCOPED_TRACE(moment.at);
            // Dividing by the scale turns game time into real time: at 0.5, the first 4.4 s take
            // 8.8 real seconds.
            game().seconds((moment.at - now) / scale);
            now = moment.at;
            const platform::SceneObject& character = game().object("Character");
            EXPECT_EQ(behaviour<engine::AnimatorComponent>("Character").currentState(), moment.state);
            // Comparing the two booleans also fails a character that reaches the origin too early.
            EXPECT_EQ(glm::length(character.position()) < 0.001f, moment.atOrigin);
            if (moment.atOrigin) {
                EXPECT_NEAR(character.eulerAngles().y, 10.0f, 0.001f);
            }
            EXPECT_EQ(game().object("Canvas/DailyReward").activeInHierarchy(), moment.panelShown);
        }
    }
}

TEST_F(HomeTest, TheVideoButtonOpensTheChannel) {
    ASSERT_TRUE(game().start("MainMenu"));
    game().frames(1);
    ASSERT_TRUE(game().press("Canvas/Videos"));
    // Exactly one opening of this exact address: a second one from the same press would fail.
    EXPECT_EQ(world().linksStandin().timesOpened("https://www.youtube.com/@citylinestudio"), 1U);
}

}  // namespace
