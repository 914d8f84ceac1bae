// The on-foot play of the shipped city, as tables of scripts played through it (one script a row):
// the player's keyboard movement on its character controller (key precedence, running, the jump,
// air control, the fall speed's limit) and the reservoir's swim switch from where the player
// comes in.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/shipped_script.hpp"

namespace {

using cityline::testing::RowName;

// The player on open ground south of the park road, facing `turn` degrees about the vertical.
std::string onOpenGround(float turn) {
    return "start ToCity\nframes 2\nmove Player 100 1.01 -80\nturn Player 0 " + std::to_string(turn) + " 0\nframes 2\n";
}

std::string hold(const std::vector<std::string>& keys) {
    std::string lines;
    for (const auto& key : keys) lines += "key down " + key + "\n";
    return lines;
}

struct WalkRow {
    std::string name;
    std::vector<std::string> keys;
    float turn;
    std::string velocity;  // X Y Z of the last move, units a second
};

class CityWalk : public ::testing::TestWithParam<WalkRow> {};

// "w" wins over "s", "s" over "a", "a" over "d"; LeftShift doubles the pace; the directions are
// the player's own.
TEST_P(CityWalk, TheFirstHeldKeyDecidesTheGroundMove) {
    const WalkRow& row = GetParam();
    EXPECT_SCRIPT_HOLDS(onOpenGround(row.turn) + hold(row.keys) + "frames 30\nexpect controller Player grounded\n" +
                        "expect controller Player velocity == " + row.velocity + "\nexpect height Player < 1.02\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, CityWalk,
                         ::testing::Values(WalkRow{"w_and_a_go_forward", {"w", "a"}, 0, "0 0 7"}, WalkRow{"s_and_a_go_back", {"s", "a"}, 0, "0 0 -7"},
                                           WalkRow{"a_and_d_go_left", {"a", "d"}, 0, "-7 0 0"}, WalkRow{"d_goes_right", {"d"}, 0, "7 0 0"},
                                           WalkRow{"shift_and_d_run_right", {"d", "LeftShift"}, 0, "14 0 0"},
                                           WalkRow{"shift_and_w_run_forward", {"w", "LeftShift"}, 0, "0 0 14"},
                                           WalkRow{"shift_alone_stands", {"LeftShift"}, 0, "0 0 0"}, WalkRow{"no_key_stands", {}, 0, "0 0 0"},
                                           WalkRow{"w_turned_goes_its_own_way", {"w"}, 90, "7 0 0"},
                                           WalkRow{"a_turned_goes_its_own_left", {"a"}, 90, "0 0 7"}),
                         RowName{});

struct AirRow {
    std::string name;
    std::vector<std::string> keys;  // held from the frame after the jump
    std::string speed;              // the ground speed in the air
};

class CityJump : public ::testing::TestWithParam<AirRow> {};

// Space on the ground jumps at 7 units a second and walks no step in that frame, even with "w"
// held; in the air only "w" moves, at 7 units a second (14 with LeftShift).
TEST_P(CityJump, OnlyForwardSteersInTheAir) {
    const AirRow& row = GetParam();
    std::string script = onOpenGround(0) + "key down w\nkey tap Space\nframes 1\n" +
                         "expect controller Player speed == 0\nexpect field Player CharacterMovement.moveDirection == 0 7 0\n" +
                         "key up w\nframes 1\nexpect controller Player airborne\n" + hold(row.keys) + "frames 10\n" +
                         "expect controller Player airborne\nexpect height Player > 1.5\n" + "expect controller Player speed == " + row.speed + "\n" +
                         "wait-until controller Player grounded max 2\nexpect height Player < 1.02\n";
    EXPECT_SCRIPT_HOLDS(script);
}

INSTANTIATE_TEST_SUITE_P(Air, CityJump,
                         ::testing::Values(AirRow{"w_moves_on", {"w"}, "7"}, AirRow{"w_and_shift_run_on", {"w", "LeftShift"}, "14"},
                                           AirRow{"s_does_nothing", {"s"}, "0"}, AirRow{"a_does_nothing", {"a"}, "0"},
                                           AirRow{"d_and_shift_do_nothing", {"d", "LeftShift"}, "0"}, AirRow{"nothing_held", {}, "0"}),
                         RowName{});

// A second Space in the air does not jump again: the climb keeps slowing.
TEST(CityJump, SpaceInTheAirDoesNothing) {
    EXPECT_SCRIPT_HOLDS(onOpenGround(0) + "key tap Space\nframes 3\nexpect controller Player airborne\nkey tap Space\nframes 3\n" +
                        "expect controller Player rise < 6.5\n");
}

struct FallRow {
    std::string name;
    float height;  // dropped from
};

class CityFall : public ::testing::TestWithParam<FallRow> {};

// The fall speed grows by 15 units a second each second and stops growing at 15 (up to one
// frame's step below it), however far the fall; it lands grounded.
TEST_P(CityFall, TheFallSpeedStopsAt15) {
    const FallRow& row = GetParam();
    EXPECT_SCRIPT_HOLDS("start ToCity\nframes 2\nmove Player 100 " + std::to_string(row.height) + " -80\nwait 0.5\n" +
                        "expect controller Player airborne\nexpect controller Player rise < -6.5\nexpect controller Player rise > -8.5\n" +
                        "wait 1.2\nexpect controller Player rise <= -14.9\nexpect controller Player rise >= -15.25\n" +
                        "wait-until controller Player grounded max 20\nexpect height Player < 1.02\n" +
                        "expect field Player CharacterMovement.moveDirection != 0 0 0\n");
}

INSTANTIATE_TEST_SUITE_P(Heights, CityFall, ::testing::Values(FallRow{"from_40", 40.0f}, FallRow{"from_250", 250.0f}), RowName{});

struct SwimRow {
    std::string name;
    std::string from;  // where the player comes from, X Y Z
    std::string keys;  // what brings it into the water
};

class CitySwim : public ::testing::TestWithParam<SwimRow> {};

// However the player comes into the reservoir, it swims at height 40.7, x and z its own.
TEST_P(CitySwim, TheSwimmerIsPutAtTheWatersHeight) {
    const SwimRow& row = GetParam();
    EXPECT_SCRIPT_HOLDS("start ToCity\nframes 2\nmove Player " + row.from + "\nframes 1\n" + row.keys +
                        "wait-until state Player == Float max 4\nexpect height Player == 40.7\nexpect hidden TouchControls/Jump\n" +
                        "expect kit multiplier == 4\nexpect kit target CameraRig == 2.2\nframes 20\nexpect height Player == 40.7\n" +
                        "expect controller Player grounded\n");
}

INSTANTIATE_TEST_SUITE_P(Entries, CitySwim,
                         ::testing::Values(SwimRow{"walked_in_from_the_shore", "-15 40.7 145", "key down w\n"},
                                           SwimRow{"ran_in_from_the_shore", "-30 40.7 145", "key down w\nkey down LeftShift\n"},
                                           SwimRow{"dropped_from_3_above", "-20 43.7 170", ""},
                                           SwimRow{"backed_in_from_the_north", "-15 40.7 195", "key down s\n"}),
                         RowName{});

}  // namespace
