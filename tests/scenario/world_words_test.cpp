// The world's words over the shipped city: what `controller`, `body`, `seen`, `unseen` and
// `height` read, what each says when it does not hold, and the lines they refuse.

#include <gmock/gmock.h>

#include <string>

#include "support/shipped_script.hpp"

namespace {

using cityline::testing::playShipped;
using cityline::testing::RowName;
using ::testing::HasSubstr;

// One script and its outcome. The member order matters, since the rows below fill it by position.
struct WordRow {
    // Not read by the test body. Names that gtest generates for parameterised tests must be unique
    // and hold only letters, digits and underscores, so keep a row's name to those.
    std::string name;
    std::string line;  // after "start ToCity" and two frames, the player standing at the start
    int status;        // 0 holds, 1 fails, 2 cannot run
    std::string said;  // in the failure or refusal
};

class WorldWords : public ::testing::TestWithParam<WordRow> {};

// Each row plays its own script, so a body added or a player moved in one row's line is not
// carried into another's. The row's text starts at the script's third line and may itself span
// several, joined by \n, when the expectation needs setting up first.
TEST_P(WorldWords, ReadWhatTheWorldHolds) {
    const WordRow& row = GetParam();
    const auto result = playShipped("words.scn", "start ToCity\nframes 2\n" + row.line + "\n");
    EXPECT_EQ(result.status, row.status) << result.err;
    // Matched as a part of the error text, so a row gives only the words that matter: "got 1.0"
    // leaves any further decimals of the height open.
    EXPECT_THAT(result.err, HasSubstr(row.said));
}

// Status 1 and status 2 are kept apart even for the same object: Props/Sign has no rigid body, so
// `present` is merely false (1), while `mass` has nothing to read and cannot run (2). Rows that
// change the world run frames before they read it, one after adding the body and two after moving
// the player.
INSTANTIATE_TEST_SUITE_P(
    Lines, WorldWords,
    ::testing::Values(
        WordRow{"grounded_holds", "expect controller Player grounded", 0, ""},
        WordRow{"airborne_fails", "expect controller Player airborne", 1, "expected controller Player airborne, got grounded"},
        WordRow{"speed_standing", "expect controller Player speed == 0", 0, ""},
        WordRow{"rise_fails_with_the_value", "expect controller Player rise > 1", 1, "got 0.000"},
        WordRow{"velocity_standing", "expect controller Player velocity == 0 0 0", 0, ""},
        WordRow{"velocity_not_standing", "expect controller Player velocity != 0 0 0", 1, "got 0.000 0.000 0.000"},
        WordRow{"velocity_takes_only_equality", "expect controller Player velocity < 0 0 0", 2, "expected == or !=, got '<'"},
        WordRow{"controller_needs_one", "expect controller Kiosk grounded", 2, "expected a CharacterController on 'Kiosk'"},
        WordRow{"controller_unknown_reading", "expect controller Player flying", 2, "expected grounded, airborne, speed, rise or velocity"},
        WordRow{"controller_no_object", "expect controller Nobody grounded", 2, "Nobody"},
        WordRow{"standing_prop_has_no_body", "expect body Props/Sign none", 0, ""},
        WordRow{"present_fails", "expect body Props/Sign present", 1, "got no rigid body"},
        WordRow{"mass_without_a_body", "expect body Props/Sign mass == 90", 2, "expected a rigid body on 'Props/Sign', got none"},
        WordRow{"mass_of_an_added_body", "add Props/Sign Rigidbody mass 90\nframes 1\nexpect body Props/Sign mass == 90", 0, ""},
        WordRow{"body_needs_an_op", "expect body Props/Sign mass 90", 2, "expected body PATH mass OP N"},
        WordRow{"the_camera_sees_the_avenue", "move Player 36 1.01 -10\nframes 2\nexpect seen Props/Sign", 0, ""},
        WordRow{"behind_the_camera", "expect unseen Props/Sign", 0, ""},
        WordRow{"seen_fails", "expect seen Props/Sign", 1, "got seen by no camera"},
        WordRow{"seen_needs_a_renderer", "expect seen Kiosk", 2, "expected a Renderer on 'Kiosk'"},
        WordRow{"height_of_the_cursor", "expect height Minimap/Cursor == 255", 0, ""},
        WordRow{"height_fails_with_the_value", "expect height Player > 2", 1, "got 1.0"},
        WordRow{"height_needs_a_number", "expect height Player > high", 2, "expected a number, got 'high'"}),
    RowName{});

}  // namespace
