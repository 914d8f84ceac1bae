// Renderers as the game reads them: world bounds from a size under the object's pose or from the
// object's collider, and visible when some enabled camera on an active object has them in view.

#include <gmock/gmock.h>

#include <string>

#include "platform/camera.hpp"
#include "platform/renderer.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Renderer;
using platform::Vec3;

// An eye at the origin looking along +z (60 degrees up and down, 1920 x 1080, 0.3 to 100), and a
// second one looking back along -z that starts disabled.
constexpr const char* kScene = R"({"objects": [
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60, "nearClip": 0.3, "farClip": 100}]},
    {"name": "Back", "rotation": [0, 180, 0], "components": [{"type": "Camera", "enabled": false}]},
    {"name": "Prop", "position": [0, 0, 10], "components": [{"type": "Renderer", "size": [2, 2, 2]}]},
    {"name": "Crate", "position": [3, 1, 5], "scale": [2, 2, 2], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Renderer"}]}]})";

class RendererTest : public cityline::testing::GameTest {
protected:
    Renderer& renderer(const char* path) { return *game().object(path).findComponent<Renderer>(); }
};

TEST_F(RendererTest, BoundsComeFromTheSizeUnderThePoseOrFromTheCollider) {
    startWith("S", kScene);
    game().frames(1);
    const platform::Bounds prop = renderer("Prop").bounds();
    EXPECT_EQ(prop.min, (Vec3{-1, -1, 9}));
    EXPECT_EQ(prop.max, (Vec3{1, 1, 11}));
    const platform::Bounds crate = renderer("Crate").bounds();
    EXPECT_EQ(crate.min, (Vec3{2, 0, 4}));
    EXPECT_EQ(crate.max, (Vec3{4, 2, 6}));
    // Turned a quarter about y and moved, the box follows.
    game().object("Prop").setEulerAngles(Vec3{0, 45, 0});
    EXPECT_NEAR(renderer("Prop").bounds().max.x, std::sqrt(2.0f), 1e-4f);
}

TEST_F(RendererTest, VisibleToAnyEnabledCameraOnAnActiveObject) {
    startWith("S", kScene);
    game().frames(1);
    struct Case {
        const char* what;
        Vec3 at;
        bool seen;
    };
    const Case cases[] = {
        {"straight ahead", {0, 0, 10}, true},
        {"behind the eye", {0, 0, -10}, false},
        {"beyond the far plane", {0, 0, 102}, false},
        {"part of it past the far plane", {0, 0, 100.5f}, true},
        {"nearer than the near plane", {0, 0, -0.9f}, false},
        {"off to the side, outside the view", {30, 0, 10}, false},
        // The view is wider than it is tall: 60 degrees up and down, about 91 across.
        {"at 40 degrees to the right", {8.39f, 0, 10}, true},
        {"at 40 degrees up", {0, 8.39f, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game().object("Prop").setPosition(c.at);
        EXPECT_EQ(renderer("Prop").isVisible(), c.seen);
    }
    game().object("Prop").setPosition(Vec3{0, 0, -10});
    EXPECT_FALSE(renderer("Prop").isVisible());
    // The camera looking back sees it once it is enabled; the renderer is unseen again when that
    // camera's object is hidden, or when the renderer itself is disabled.
    world().setEnabled(*game().object("Back").findComponent<platform::Camera>(), true);
    EXPECT_TRUE(renderer("Prop").isVisible());
    game().object("Back").setActive(false);
    EXPECT_FALSE(renderer("Prop").isVisible());
    game().object("Back").setActive(true);
    world().setEnabled(renderer("Prop"), false);
    EXPECT_FALSE(renderer("Prop").isVisible());
    world().setEnabled(renderer("Prop"), true);
    game().object("Prop").setActive(false);
    EXPECT_FALSE(renderer("Prop").isVisible());
}

TEST_F(RendererTest, TurningTheCameraAwayHidesWhatItSaw) {
    startWith("S", kScene);
    game().frames(1);
    EXPECT_TRUE(renderer("Crate").isVisible());
    game().object("Eye").setEulerAngles(Vec3{0, 180, 0});
    EXPECT_FALSE(renderer("Crate").isVisible());
    EXPECT_FALSE(renderer("Prop").isVisible());
}

}  // namespace
