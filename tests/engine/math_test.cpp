// Rotations: left-handed, y up, z forward; Euler angles z about forward, then x, then y. Perlin noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/math.hpp"

namespace {

using platform::Vec3;

// The tolerance is absolute and applies to each component, so it suits unit vectors and angles
// alike; `what` tells which row of a loop failed.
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
    // Negative angles and a yaw of 400, the same turn as 40, make the range check below meet
    // values that have to be wrapped.
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-10, -20, -30}, {80, 350, 5}, {0, 180, 0}, {45, 400, 0}};
    for (const Vec3& euler : cases) {
        const Vec3 back = platform::toEuler(platform::fromEuler(euler));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The upper bound is strict: a full turn must read back as 0, not as 360.
            EXPECT_LT(back[i], 360.0f);
        }
        // The same rotation, whichever angles name it.
        for (const Vec3 axis : {platform::kRight, platform::kUp, platform::kForward}) {
            // A rotation is linear, so agreeing on the three axes means agreeing on every vector.
            expectNear(platform::rotate(platform::fromEuler(back), axis), platform::rotate(platform::fromEuler(euler), axis), "round trip");
        }
    }
    expectNear(platform::toEuler(platform::fromEuler({10, 20, 30})), {10, 20, 30}, "plain angles come back as given");
    expectNear(platform::toEuler(platform::fromEuler({-10, 0, 0})), {350, 0, 0}, "negative angles wrap");
}

TEST(MathTest, LookingStraightDownKeepsTheHeading) {
    const Vec3 back = platform::toEuler(platform::fromEuler({90, 30, 0}));
    // At pitch 90, yaw and roll turn about the same line, so the angles may come back split
    // differently between them. The turned up vector shows the heading instead: pitch takes up to
    // forward, then yaw 30 takes it to about (0.5, 0, 0.87).
    expectNear(platform::rotate(platform::fromEuler(back), platform::kUp), platform::rotate(platform::fromEuler({90, 30, 0}), platform::kUp), "gimbal");
    // Near 90 degrees the sine is almost flat, so a tiny rounding error there becomes a much
    // larger one in the angle; hence the wider tolerance.
    EXPECT_NEAR(back.x, 90.0f, 1e-2f);
}

// The noise the camera shake samples: about 0 to 1, 0.5 on the lattice, smooth between, and
// spread over most of its range.
TEST(MathTest, PerlinNoiseIsSmoothAndLiesInZeroToOne) {
    float lowest = 1.0f, highest = 0.0f, steepest = 0.0f;
    for (int i = 0; i < 400; ++i) {
        for (int j = 0; j < 400; ++j) {
            // The samples run from -10 to 9.95 in x and from -7 to 12.95 in y, 20 to a lattice
            // cell, so cells on both sides of zero are covered.
            const float x = -10.0f + 0.05f * static_cast<float>(i), y = -7.0f + 0.05f * static_cast<float>(j);
            const float value = platform::perlinNoise(x, y);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
            // Only steps along x are measured.
            steepest = std::max(steepest, std::abs(platform::perlinNoise(x + 0.001f, y) - value));
        }
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_LT(lowest, 0.25f) << "the noise spreads below the middle";
    EXPECT_GT(highest, 0.75f) << "and above it";
    EXPECT_LT(steepest, 0.01f) << "a step of 0.001 moves the value by little";
    // Gradient noise vanishes at whole coordinates, which is the middle of the range here;
    // negative ones must behave the same.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{3.0f, -2.0f}, std::pair{-17.0f, 40.0f}}) {
        EXPECT_FLOAT_EQ(platform::perlinNoise(x, y), 0.5f) << x << ", " << y;
    }
    EXPECT_EQ(platform::perlinNoise(0.3f, 0.7f), platform::perlinNoise(0.3f, 0.7f));
    // Swapping the coordinates must matter, or the noise would mirror across the diagonal.
    EXPECT_NE(platform::perlinNoise(0.3f, 0.7f), platform::perlinNoise(0.7f, 0.3f));
}

}  // namespace
