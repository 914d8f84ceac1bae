// Camera shake through the engine: the offset stays in its box about the start with z untouched,
// stands still at time scale 0, slows with the time scale, differs between two objects, is nil with
// both radii 0 and repeats with the same seed.

#include <cstdint>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using platform::Vec3;

// CamA and CamB have the same start and the same default settings, so whatever separates them
// comes from the seeds they draw. Still has both radii at zero. The tests repeat these start
// positions as literals, so change both together.
constexpr const char* kTwoCameras = R"({"objects": [
    {"name": "CamA", "position": [1, 2, 3], "components": [{"type": "CameraShake"}]},
    {"name": "CamB", "position": [1, 2, 3], "components": [{"type": "CameraShake"}]},
    {"name": "Still", "position": [-4, 5, 6],
     "components": [{"type": "CameraShake", "bigRadius": 0, "smallRadius": 0}]}]})";

class CameraShakeTest : public cityline::testing::GameTest {
protected:
    // The seed and frame rate are set before the scene starts, so that every random draw of the
    // shake comes from this seed.
    void startShaking(std::uint64_t seed = 7) {
        game().setSeed(seed);
        game().setFps(30);
        startWith("Shake", kTwoCameras);
    }
    Vec3 at(const char* path) { return game().object(path).position(); }
    // The positions of CamA over `count` frames.
    std::vector<Vec3> track(int count) {
        // Each sample is taken after its frame, so the first entry is one frame later than the
        // position at the call.
        std::vector<Vec3> seen;
        for (int i = 0; i < count; ++i) {
            game().frames(1);
            seen.push_back(at("CamA"));
        }
        return seen;
    }
};

TEST_F(CameraShakeTest, TheObjectWandersInItsBoxAboutTheStartAndKeepsItsDepth) {
    startShaking();
    const std::vector<Vec3> seen = track(300);
    float widest = 0.0f;
    for (const Vec3& p : seen) {
        // With the start at (1, 2), this lets x range over -2.5 to 4.5 and y over -1.5 to 5.5.
        EXPECT_LE(std::abs(p.x - 1.0f), 3.5f);
        EXPECT_LE(std::abs(p.y - 2.0f), 3.5f);
        EXPECT_EQ(p.z, 3.0f);
        widest = std::max(widest, std::abs(p.x - 1.0f));
    }
    EXPECT_GT(widest, 0.1f) << "the object moved";
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LT(glm::length(seen[i] - seen[i - 1]), 0.5f) << "smooth, frame " << i;
    }
}

TEST_F(CameraShakeTest, AtTimeScaleZeroTheObjectHoldsItsOffset) {
    startShaking();
    game().frames(20);
    world().time().setTimeScale(0.0f);
    // One frame runs at time scale 0 before sampling, so the held position was itself written
    // while time stood still.
    game().frames(1);
    const Vec3 held = at("CamA");
    EXPECT_NE(held, Vec3(1, 2, 3));
    game().object("CamA").setPosition({50, 50, 50});
    game().frames(10);
    EXPECT_EQ(at("CamA"), held) << "the position is still written every frame";
}

TEST_F(CameraShakeTest, InSlowMotionTheShakeSlowsInProportion) {
    startShaking();
    game().frames(1);  // the shake starts; the sources have drawn their seeds
    const std::vector<Vec3> normal = track(40);
    game().restart("Shake");
    game().frames(1);
    world().time().setTimeScale(0.5f);
    std::vector<Vec3> slow = track(80);
    for (std::size_t i = 0; i < normal.size(); ++i) {
        // Two frames at half speed cover the time of one normal frame, so normal[0] pairs with
        // slow[1] and normal[39] with slow[79], the last of the 80.
        const Vec3 a = normal[i], b = slow[2 * i + 1];
        EXPECT_NEAR(a.x, b.x, 1e-3f) << i;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << i;
    }
}

TEST_F(CameraShakeTest, TwoObjectsShakeIndependently) {
    startShaking();
    game().frames(30);
    const Vec3 a = at("CamA"), b = at("CamB");
    EXPECT_NE(a.x, b.x);
    EXPECT_NE(a.y, b.y);
}

TEST_F(CameraShakeTest, WithBothRadiiZeroTheObjectStaysExactlyAtItsStart) {
    startShaking();
    for (int i = 0; i < 60; ++i) {
        game().frames(1);
        ASSERT_EQ(at("Still"), Vec3(-4, 5, 6)) << "frame " << i;
    }
}

TEST_F(CameraShakeTest, ARunWithTheSameSeedIsTheSameAndAnotherSeedDiffers) {
    startShaking(11);
    const std::vector<Vec3> first = track(60);
    game().restart("Shake");
    // The seed outlives a restart, so the second run repeats the first exactly; a new seed only
    // shows after the next restart.
    EXPECT_EQ(track(60), first);
    game().setSeed(12);
    game().restart("Shake");
    EXPECT_NE(track(60), first);
}

}  // namespace
