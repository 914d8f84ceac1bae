// The garage door on the shipped city opens for the player and for nobody else.

#include <string>

#include "support/shipped_script.hpp"

namespace {

struct DoorCase {
    const char* name;
    const char* tag;
    const char* inside;   // the door's state once the walker is in
    const char* outside;  // and once it has left
};

class GarageDoor : public ::testing::TestWithParam<DoorCase> {};

TEST_P(GarageDoor, FollowsThePlayerOnly) {
    const DoorCase& c = GetParam();
    std::string script = "start ToCity\nframes 1\nexpect state Garage/Door == Shut\n";
    script += std::string("tag Player ") + c.tag + "\n";
    script += "enter Player Garage\nframes 2\n";
    script += std::string("expect state Garage/Door == ") + c.inside + "\n";
    script += "leave Player Garage\nframes 2\n";
    script += std::string("expect state Garage/Door == ") + c.outside + "\n";
    EXPECT_SCRIPT_HOLDS(script);
}

INSTANTIATE_TEST_SUITE_P(Tags, GarageDoor,
                         ::testing::Values(DoorCase{"Player", "Player", "Anim", "Anim2"},
                                           DoorCase{"Vehicle", "Vehicle", "Shut", "Shut"},
                                           DoorCase{"Character", "Character", "Shut", "Shut"}),
                         cityline::testing::RowName{});

}  // namespace
