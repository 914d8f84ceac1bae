// The character controller against a table of geometry: a capsule (radius 0.5, height 2, step
// offset 0.3, slope limit 45) standing on flat ground, walked for a second as the game walks it
// (a velocity, with gravity pressing it down), ends where the walls, steps, slopes and ceilings
// let it, grounded or not.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/physics.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::CharacterController;
using platform::Vec3;

// Walks its controller as CharacterMovement does: `velocity` sideways, `jump` upwards at the start,
// gravity of 15 down to a fall of 15 units a second.
class Walk : public platform::Behaviour {
public:
    Vec3 velocity{0.0f};
    float jump = 0.0f;
    float peak = -1e9f;
    std::int32_t flagsSeen = 0;
    bool grounded = false;

    static void bind(platform::Binder<Walk>& b) { b.field("velocity", &Walk::velocity).field("jump", &Walk::jump); }

    void onStart() override { fall_ = jump; }
    void onFrame() override {
        CharacterController& controller = *gameObject().findComponent<CharacterController>();
        const float dt = time().frameTime();
        if (fall_ > -15.0f) fall_ -= 15.0f * dt;
        flagsSeen |= controller.move(Vec3{velocity.x, fall_, velocity.z} * dt);
        grounded = controller.isGrounded();
        peak = std::max(peak, gameObject().position().y);
    }

private:
    float fall_ = 0.0f;
};

constexpr const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]})";

std::string box(const char* name, Vec3 at, Vec3 size, Vec3 euler = Vec3{0.0f}) {
    std::ostringstream text;
    text << R"({"name": ")" << name << R"(", "position": [)" << at.x << ", " << at.y << ", " << at.z << R"(], "rotation": [)" << euler.x
         << ", " << euler.y << ", " << euler.z << R"(], "components": [{"type": "BoxCollider", "size": [)" << size.x << ", " << size.y << ", "
         << size.z << "]}]}";
    return text.str();
}

// A slab rising along +z from height 0 at z = 2, `degrees` steep.
std::string ramp(float degrees) {
    // The turn about x that lifts the forward axis.
    Vec3 euler{-degrees, 0.0f, 0.0f};
    if (platform::rotate(platform::fromEuler(euler), platform::kForward).y < 0.0f) euler.x = degrees;
    const platform::Quat turn = platform::fromEuler(euler);
    // The slab's top face, at its back edge, lies on the foot of the slope.
    const Vec3 centre = Vec3{0.0f, 0.0f, 2.0f} + platform::rotate(turn, Vec3{0.0f, -0.5f, 10.0f});
    return box("Ramp", centre, Vec3{20.0f, 1.0f, 20.0f}, euler);
}

struct Case {
    const char* what;
    std::string geometry;
    Vec3 velocity;
    float jump;
    Vec3 expected;
    float tolerance;
    bool grounded;
    float slope = 0.0f;   // when set, y is checked to stand on the ramp of that slope instead
    float peakBelow = 0.0f;  // when set, the highest the capsule's centre went
};

class CharacterControllerTest : public cityline::testing::GameTest {
protected:
    CharacterControllerTest() { registry.add<Walk>("Walk"); }
};

const float kSin30 = 0.5f;
const float kCos30 = std::sqrt(3.0f) / 2.0f;
// A capsule standing against a face at z = 2.5 stops with its centre a radius and a skin short.
constexpr float kAgainst = 2.5f - 0.5f - 0.01f;

TEST_F(CharacterControllerTest, EndsWhereTheGeometryLetsIt) {
    const Case cases[] = {
        {"flat ground", "", {0, 0, 7}, 0, {0, 1, 7}, 0.05f, true},
        {"a wall head-on", box("Wall", {0, 2, 3}, {20, 4, 1}), {0, 0, 7}, 0, {0, 1, kAgainst}, 0.03f, true},
        // It slides along the wall at the part of its speed that runs along it.
        {"a wall at 30 degrees", box("Wall", {0, 2, 3}, {20, 4, 1}), {7 * kSin30, 0, 7 * kCos30}, 0, {3.5f, 1, kAgainst}, 0.1f, true},
        {"a wall at 60 degrees", box("Wall", {0, 2, 3}, {20, 4, 1}), {7 * kCos30, 0, 7 * kSin30}, 0, {6.06f, 1, kAgainst}, 0.1f, true},
        {"a corner", box("Wall", {0, 2, 3}, {20, 4, 1}) + "," + box("Side", {3, 2, 0}, {1, 4, 20}), {4.95f, 0, 4.95f}, 0,
         {kAgainst, 1, kAgainst}, 0.03f, true},
        // Landing on the step's edge may cost most of a frame's walk (0.12).
        {"a step below the step offset", box("Step", {0, 0.125f, 12}, {20, 0.25f, 20}), {0, 0, 7}, 0, {0, 1.25f, 6.94f}, 0.07f, true},
        {"a step above the step offset", box("Step", {0, 0.25f, 12}, {20, 0.5f, 20}), {0, 0, 7}, 0, {0, 1, 2.0f - 0.5f - 0.01f}, 0.03f, true},
        {"a slope below the slope limit", ramp(30), {0, 0, 7}, 0, {0, 0, 0}, 0.0f, true, 30},
        {"a slope above the slope limit", ramp(60), {0, 0, 7}, 0, {0, 1, 2.0f}, 0.3f, true},
        {"a thin wall at 14 units a second", box("Sheet", {0, 2, 3}, {20, 4, 0.05f}), {0, 0, 14}, 0, {0, 1, 3 - 0.025f - 0.5f - 0.01f}, 0.03f,
         true},
        // The ceiling's underside at 2.6 stops a jump that would rise 1.6 higher: the capsule's top
        // meets it with its centre at 1.6, and the capsule falls back to the ground.
        {"a ceiling during a jump", box("Ceiling", {0, 3.1f, 0}, {20, 1, 20}), {0, 0, 0}, 7, {0, 1, 0}, 0.05f, true, 0, 1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream scene;
        scene << R"({"objects": [)" << kGround << (c.geometry.empty() ? "" : ",") << c.geometry << R"(,
            {"name": "Player", "position": [0, 1.02, 0], "components": [
              {"type": "CharacterController", "radius": 0.5, "height": 2, "stepOffset": 0.3, "slopeLimit": 45},
              {"type": "Walk", "velocity": [)"
              << c.velocity.x << ", " << c.velocity.y << ", " << c.velocity.z << R"(], "jump": )" << c.jump << "}]}]}";
        startWith("S", scene.str());
        game().frames(60);
        const Vec3 at = game().object("Player").position();
        const Walk& walk = behaviour<Walk>("Player");
        if (c.slope > 0.0f) {
            // Up the slope, standing on it: its centre a radius over the surface along its normal,
            // then half the cylinder above.
            const float rise = std::tan(glm::radians(c.slope));
            EXPECT_GT(at.z, 4.0f);
            EXPECT_NEAR(at.y, (at.z - 2.0f) * rise + 0.5f / std::cos(glm::radians(c.slope)) + 0.5f, 0.05f);
            EXPECT_NEAR(at.x, 0.0f, 0.01f);
        } else {
            EXPECT_NEAR(at.x, c.expected.x, c.tolerance);
            EXPECT_NEAR(at.y, c.expected.y, c.tolerance);
            EXPECT_NEAR(at.z, c.expected.z, c.tolerance);
        }
        EXPECT_EQ(walk.grounded, c.grounded);
        if (c.peakBelow > 0.0f) {
            EXPECT_LT(walk.peak, c.peakBelow);
            EXPECT_GT(walk.peak, c.peakBelow - 0.05f);
            EXPECT_NE(walk.flagsSeen & platform::kCollidedAbove, 0);
        }
    }
}

TEST_F(CharacterControllerTest, SimpleMoveFallsUnderGravityAndWalksOnTheGround) {
    struct Mover : platform::Behaviour {
        static void bind(platform::Binder<Mover>&) {}
        void onFrame() override { gameObject().findComponent<CharacterController>()->simpleMove(Vec3{0.0f, 50.0f, 3.0f}); }
    };
    registry.add<Mover>("Mover");
    startWith("S", std::string(R"({"objects": [)") + kGround + R"(,
        {"name": "Player", "position": [0, 6, 0], "components": [{"type": "CharacterController"}, {"type": "Mover"}]}]})");
    game().frames(30);
    const Vec3 half = game().object("Player").position();
    EXPECT_LT(half.y, 5.0f);  // falling, whatever height the speed asked for
    EXPECT_GT(half.y, 1.0f);
    EXPECT_FALSE(game().object("Player").findComponent<CharacterController>()->isGrounded());
    game().frames(90);
    const Vec3 end = game().object("Player").position();
    EXPECT_NEAR(end.y, 1.0f, 0.05f);
    EXPECT_NEAR(end.z, 6.0f, 0.1f);  // 3 units a second for 2 seconds
    EXPECT_TRUE(game().object("Player").findComponent<CharacterController>()->isGrounded());
    EXPECT_NEAR(game().object("Player").findComponent<CharacterController>()->velocity().z, 3.0f, 0.01f);
}

}  // namespace
