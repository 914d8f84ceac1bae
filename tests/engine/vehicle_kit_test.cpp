// The vehicle kit's on-foot character: on the ground it runs at the running clip's displacement
// times its move-speed multiplier, through the character controller on its object.

#include <gmock/gmock.h>

#include "platform/physics.hpp"
#include "platform/vehicle_kit.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Vec3;

class VehicleKitTest : public cityline::testing::GameTest {};

TEST_F(VehicleKitTest, TheGroundSpeedIsTheRunningClipsDisplacementTimesTheMultiplier) {
    const float multipliers[] = {1.0f, 1.3f, 2.0f, 4.0f};
    for (const float multiplier : multipliers) {
        SCOPED_TRACE(multiplier);
        startWith("S", R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
            {"name": "Player", "position": [0, 1.02, 0], "rotation": [0, 90, 0], "components": [
              {"type": "CharacterController"}, {"type": "OnFootCharacter", "runDisplacement": 3, "running": true}]}]})");
        game().object("Player").findComponent<platform::OnFootCharacter>()->setMoveSpeedMultiplier(multiplier);
        game().frames(60);  // a second; the first frames settle it on the ground
        const float before = game().object("Player").position().x;
        game().frames(60);
        const Vec3 after = game().object("Player").position();
        // Turned a quarter about y, its forward axis is +x.
        EXPECT_NEAR(after.x - before, 3.0f * multiplier, 0.02f);
        EXPECT_NEAR(after.z, 0.0f, 0.001f);
        EXPECT_NEAR(after.y, 1.0f, 0.03f);
        EXPECT_TRUE(game().object("Player").findComponent<platform::CharacterController>()->isGrounded());
    }
}

TEST_F(VehicleKitTest, TheGetOutFlagStartsEachRunCleared) {
    platform::VehicleKit::getOut = true;
    startWith("S", R"({"objects": []})");
    EXPECT_FALSE(platform::VehicleKit::getOut);
}

}  // namespace
