// Rotations: left-handed, y up, z forward; Euler angles z about forward, then x, then y.

#include <gtest/gtest.h>

#include "platform/math.hpp"

namespace {

using platform::Vec3;

// Checks rotations by where they send the axes, because several sets of Euler angles can name one
// rotation and comparing angles alone would fail good results. Vectors are compared one component
// at a time within 1e-4, and the caller's text is printed on a miss so that a failing table row
// can be told from its neighbours.
void expectNear(Vec3 actual, Vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(MathTest, EulerRotationsTurnTheAxesOfALeftHandedWorld) {
    struct Case {
        Vec3 euler, input, expected;
        const char* what;
    };
    const Case cases[] = {
        {{0, 90, 0}, platform::kForward, platform::kRight, "yaw right turns forward to the right"},
        {{90, 0, 0}, platform::kForward, {0, -1, 0}, "pitch 90 looks down"},
        {{0, 0, 90}, platform::kRight, platform::kUp, "roll 90 turns right to up"},
        // z first, then x, then y: right rolls to up, pitches to forward, yaws to right.
        {{90, 90, 90}, platform::kRight, platform::kRight, "order z, x, y"},
    };
    for (const Case& c : cases) expectNear(platform::rotate(platform::fromEuler(c.euler), c.input), c.expected, c.what);
}

TEST(MathTest, EulerAnglesReadBackInZeroTo360) {
    // 400 is a full turn plus 40, so it must come back as something below 360, and the negative
    // triple must come back without a minus sign.
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-10, -20, -30}, {80, 350, 5}, {0, 180, 0}, {45, 400, 0}};
    for (const Vec3& euler : cases) {
        const Vec3 back = platform::toEuler(platform::fromEuler(euler));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        // The same rotation, whichever angles name it.
        for (const Vec3 axis : {platform::kRight, platform::kUp, platform::kForward}) {
            expectNear(platform::rotate(platform::fromEuler(back), axis), platform::rotate(platform::fromEuler(euler), axis), "round trip");
        }
    }
    expectNear(platform::toEuler(platform::fromEuler({10, 20, 30})), {10, 20, 30}, "plain angles come back as given");
    expectNear(platform::toEuler(platform::fromEuler({-10, 0, 0})), {350, 0, 0}, "negative angles wrap");
}

TEST(MathTest, LookingStraightDownKeepsTheHeading) {
    // At pitch 90, yaw and roll turn about the same line, so the turned up axis is compared and
    // not the angles: pitch lays up onto forward, and yaw 30 swings that to about (0.5, 0, 0.87).
    const Vec3 back = platform::toEuler(platform::fromEuler({90, 30, 0}));
    expectNear(platform::rotate(platform::fromEuler(back), platform::kUp), platform::rotate(platform::fromEuler({90, 30, 0}), platform::kUp), "gimbal");
    EXPECT_NEAR(back.x, 90.0f, 1e-2f);
}

}  // namespace
