// Cameras and ray casts through the engine: the main camera, and the collider that a ray from a
// screen point through it hits first.

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/render/camera.hpp"
#include "support/game_fixture.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"

namespace {

using platform::Vec2;
using platform::Vec3;

// The view's half angles: 30 degrees up and down (a field of view of 60), and wider across.
const float kTanHalf = std::tan(0.5235988f);
// Multiplying the vertical tangent by width over height gives the horizontal one, so at 10 m the
// view reaches 10 * kTanHalf * kAspect to either side of its centre line.
const float kAspect = engine::kHeadlessScreen.x / engine::kHeadlessScreen.y;
// Screen points here count y upwards: the full height is the top edge, which is why the case aimed
// at High passes kHeadlessScreen.y and not 0.
const Vec2 kCentre = engine::kHeadlessScreen * 0.5f;

// Restarts the same small scene on demand, so a test can call startCity once per case and change
// the scene freely without one case leaking into the next.
class CameraRayTest : public cityline::testing::GameTest {
protected:
    // The camera at (0, 1, -10) looks along +z, near plane 0.3 m ahead: Near's face is 8.7 m along
    // the centre's ray, Far's 17.7 m. High and Right sit where the top and right edges of the view
    // reach at z = 0; Ball, Mover and Zone wait out of the way.
    void startCity() {
        // With a tangent of about 0.577 this puts High's centre at y = 6.77, 10 m ahead of the
        // eye. The slanted ray meets its front face at z = -1 and y = 6.20, inside the box's span
        // of 5.77 to 7.77, so the rounding of to_string doesn't matter.
        const std::string high = std::to_string(1.0f + 10.0f * kTanHalf);
        const std::string right = std::to_string(10.0f * kTanHalf * kAspect);
        startWith("Ray", R"({"objects": [
            {"name": "Eye", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"type": "Camera"}]},
            {"name": "Near", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
            {"name": "Far", "position": [0, 1, 10], "components": [{"type": "BoxCollider", "size": [4, 4, 4]}]},
            {"name": "High", "position": [0, )" + high + R"(, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
            {"name": "Right", "position": [)" + right + R"(, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
            {"name": "Ball", "position": [50, 0, 50], "components": [{"type": "SphereCollider", "radius": 1}]},
            {"name": "Mover", "position": [-50, 0, 50], "components": [{"type": "BoxCollider", "kinematic": true}]},
            {"name": "Zone", "position": [50, 0, -50], "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true}]}]})");
        // One frame runs before the case's change. Whatever the case then moves, hides or destroys
        // must be seen by the ray with no further frame in between.
        game().frames(1);
    }
};

// Minimap comes first in the scene and has a camera too, so picking the first camera found would
// fail here. The tag decides, and only while its object is active.
TEST_F(CameraRayTest, TheMainCameraIsTheOneOnTheObjectTaggedMainCamera) {
    startWith("Cameras", R"({"objects": [
        {"name": "Minimap", "components": [{"type": "Camera", "fieldOfView": 20}]},
        {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 75, "nearClip": 0.5, "farClip": 300,
                                                             "depthTextureMode": 1}]}]})");
    platform::Runtime& runtime = world();
    platform::Camera* main = runtime.mainCamera().getIfAlive();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(&main->gameObject(), &game().object("Eye"));
    EXPECT_EQ(main->fieldOfView(), 75.0f);
    EXPECT_EQ(main->nearClip(), 0.5f);
    EXPECT_EQ(main->farClip(), 300.0f);
    // The new flag is ORed onto the value loaded from the scene, so the check that follows proves
    // both that the loaded bit survived and that the setter stores a combination.
    main->setDepthTextureMode(main->depthTextureMode() | platform::kDepthTextureDepthNormals);
    EXPECT_EQ(main->depthTextureMode(), platform::kDepthTextureDepth | platform::kDepthTextureDepthNormals);
    game().object("Eye").setActive(false);
    EXPECT_FALSE(runtime.mainCamera().alive()) << "a hidden camera is not the main camera";
    // Eye still carries the tag but is inactive, so Minimap becomes the only candidate. The lookup
    // has to follow the change of tag at once, as no frame is run.
    game().object("Minimap").setTag("MainCamera");
    ASSERT_TRUE(runtime.mainCamera().alive());
    EXPECT_EQ(&runtime.mainCamera()->gameObject(), &game().object("Minimap"));
}

TEST_F(CameraRayTest, ARayFromTheScreenHitsTheNearestCollider) {
    struct Case {
        const char* name;
        std::function<void(engine::Session&)> change;
        Vec2 point;
        const char* hit;  // empty: nothing is hit
        // Measured from the near plane at z = -9.7, not from the eye: Near's face at z = -1 gives
        // 8.7, and Ball at z = -5 with radius 1 gives -6 + 9.7 = 3.7. Zero means the distance is
        // not checked.
        float distance;
    };
    // Looks the collider up when a change runs, not when the table is built, because startCity
    // replaces the scene for each case.
    auto collider = [](engine::Session& g, const char* path) { return g.object(path).findComponent<platform::Collider>(); };
    const Case cases[] = {
        {"centre hits the nearer of two boxes", [](engine::Session&) {}, kCentre, "Near", 8.7f},
        {"camera turned away misses", [](engine::Session& g) { g.object("Eye").setRotation(platform::fromEuler({0, 180, 0})); }, kCentre, "",
         0.0f},
        {"the nearer box hidden", [](engine::Session& g) { g.object("Near").setActive(false); }, kCentre, "Far", 17.7f},
        {"the nearer collider disabled", [&](engine::Session& g) { collider(g, "Near")->setEnabled(false); }, kCentre, "Far", 17.7f},
        {"the nearer collider destroyed", [&](engine::Session& g) { g.world().destroy(*collider(g, "Near"), 0.0f); }, kCentre, "Far", 17.7f},
        {"a trigger is hit like a solid collider", [&](engine::Session& g) { collider(g, "Near")->setTrigger(true); }, kCentre, "Near", 8.7f},
        {"a sphere moved in front", [](engine::Session& g) { g.object("Ball").setPosition({0, 1, -5}); }, kCentre, "Ball", 3.7f},
        {"a kinematic box moved in front since the last step", [](engine::Session& g) { g.object("Mover").setPosition({0, 1, -3}); },
         kCentre, "Mover", 6.2f},
        {"a trigger around the camera is not hit", [](engine::Session& g) { g.object("Zone").setPosition({0, 1, -10}); }, kCentre, "Near",
         8.7f},
        {"the top edge looks up by half the field of view", [](engine::Session&) {}, {kCentre.x, engine::kHeadlessScreen.y}, "High", 0.0f},
        {"the right edge looks across by the screen's proportions", [](engine::Session&) {}, {engine::kHeadlessScreen.x, kCentre.y},
         "Right", 0.0f},
        {"no main camera", [](engine::Session& g) { g.object("Eye").setTag("Untagged"); }, kCentre, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCity();
        // The change must come after startCity, which would otherwise load the scene afresh over
        // it, and before the ray is cast.
        c.change(game());
        platform::Runtime& runtime = world();
        const auto hit = runtime.raycastFromScreen(c.point);
        if (std::string(c.hit).empty()) {
            // The message is evaluated only if the check fails, which is when hit holds a value,
            // so reading through it is sound.
            EXPECT_FALSE(hit.has_value()) << "hit " << hit->collider->gameObject().name();
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        ASSERT_TRUE(hit->collider.alive());
        EXPECT_EQ(hit->collider->gameObject().name(), c.hit);
        // The two edge cases skip this block: their rays are slanted, so the sums below, which
        // assume a ray straight along +z at x = 0, would not hold for them.
        if (c.distance > 0.0f) {
            EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
            EXPECT_NEAR(hit->point.z, -9.7f + c.distance, 1e-3f) << "the point is where the ray enters the collider";
            EXPECT_NEAR(hit->point.x, 0.0f, 1e-4f);
        }
    }
}

// A district of 400 boxes of 1 m, 5 m apart on a 20 x 20 square from (0, 0, 0) to (95, 0, 95): enough
// statics for the broadphase to list them in its grid, which the ray walks cell by cell.
TEST_F(CameraRayTest, ARayWalksTheDistrictAndHitsTheFirstBoxOnItsWay) {
    struct Case {
        const char* name;
        Vec3 eye;
        float turn;           // degrees about the vertical axis; 0 looks along +z, 90 along +x
        const char* hide;     // a box hidden first, or empty
        const char* hit;      // empty: nothing is hit
        // Again from the near plane, 0.3 m ahead of the eye. On the diagonal, b1_1's near corner
        // is at (4.5, 4.5), 14.5 m from the eye on both axes, hence 14.5 * sqrt(2) - 0.3. From
        // inside b10_9 the ray starts at x = 50.3, still within that box, which is not hit;
        // b11_9's face at 54.5 is 4.2 m on.
        float distance;
    };
    const Case cases[] = {
        {"along a column from before the district", {0, 0, -10}, 0, "", "b0_0", 9.2f},
        {"the same with its first box hidden", {0, 0, -10}, 0, "b0_0", "b0_1", 14.2f},
        {"along the diagonal", {-10, 0, -10}, 45, "b0_0", "b1_1", 14.5f * 1.4142136f - 0.3f},
        {"between two columns, through the whole district", {2.5f, 0, -10}, 0, "", "", 0.0f},
        {"from far beyond its edge, back along a row", {200, 0, 50}, 270, "", "b19_10", 104.2f},
        {"from inside a box of the district, along its row", {50, 0, 45}, 90, "", "b11_9", 4.2f},
    };
    // Eye is written first so that each box can start with a comma, and the array and object stay
    // open until the loops are done.
    std::string text = R"({"objects": [{"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]})";
    for (int x = 0; x < 20; ++x) {
        for (int z = 0; z < 20; ++z) {
            // The name holds grid indices and the position holds metres: b1_2 stands at (5, 0,
            // 10). The expected hits in the table rely on this order, x before z.
            text += R"(, {"name": "b)" + std::to_string(x) + "_" + std::to_string(z) + R"(", "position": [)" + std::to_string(5 * x) +
                    ", 0, " + std::to_string(5 * z) + R"(], "components": [{"type": "BoxCollider"}]})";
        }
    }
    text += "]}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is built once, but the scene is started anew for each case, so a box hidden by
        // one case is back for the next.
        startWith("District", text);
        game().frames(1);
        game().object("Eye").setPosition(c.eye);
        game().object("Eye").setRotation(platform::fromEuler({0, c.turn, 0}));
        // Hidden after the frame has run, so the ray must pass over a box that was present during
        // that frame and go on to the next one.
        if (!std::string(c.hide).empty()) game().object(c.hide).setActive(false);
        platform::Runtime& runtime = world();
        const auto hit = runtime.raycastFromScreen(kCentre);
        if (std::string(c.hit).empty()) {
            EXPECT_FALSE(hit.has_value()) << "hit " << hit->collider->gameObject().name();
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider->gameObject().name(), c.hit);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    }
}

// At (0.9, 0.9) the ray is 1.27 m from the axis: outside Ball's radius of 1, yet inside its
// bounding box. Turned covers |x| + |y| up to 0.75 * sqrt(2) = 1.06, and 1.8 is beyond that,
// though its bounding box also reaches 1.06 on each axis. A test against bounding boxes alone
// would stop at Ball and never reach Back.
TEST_F(CameraRayTest, ARayPassesBesideACollidersBoxOnlyWhenItMissesItsShape) {
    // A sphere's box is met by a ray that passes its corner; a turned box's by one beside its face.
    startWith("Shapes", R"({"objects": [
        {"name": "Eye", "tag": "MainCamera", "position": [0.9, 0.9, -10], "components": [{"type": "Camera"}]},
        {"name": "Ball", "components": [{"type": "SphereCollider", "radius": 1}]},
        {"name": "Turned", "position": [0, 0, 20], "rotation": [0, 0, 45], "components": [{"type": "BoxCollider", "size": [1.5, 1.5, 1]}]},
        {"name": "Back", "position": [0, 0, 40], "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]}]})");
    game().frames(1);
    platform::Runtime& runtime = world();
    const auto hit = runtime.raycastFromScreen(kCentre);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name(), "Back");
    // Now the ray is 0.71 m from the axis and enters the sphere. It would cross Turned as well,
    // since 0.5 + 0.5 is below 1.06, but Ball is nearer.
    game().object("Eye").setPosition({0.5f, 0.5f, -10});
    const auto closer = runtime.raycastFromScreen(kCentre);
    ASSERT_TRUE(closer.has_value());
    EXPECT_EQ(closer->collider->gameObject().name(), "Ball");
}

}  // namespace
