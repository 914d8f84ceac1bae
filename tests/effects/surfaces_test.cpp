// Scrolling surfaces and caustics through the engine: offsets from game time, the depth texture the
// water asks for, the caustics material and its image sequence, the render queue of what lies below
// an Obscured, the fixed sorting order.

#include <memory>
#include <string>
#include <vector>

#include "effects/caustics_projector.hpp"
#include "effects/obscured.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/projectors.hpp"
#include "engine/render/renderer.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Material;
using platform::Vec2;

// Sea and Pond share the Water material, so a scroller that wrote to the asset would show up on
// Pond. The camera starts with a depth mode of 4 to tell adding a flag from overwriting the mode.
// The caustics fields all have different values, so two swapped ones would be noticed, and Ruins
// holds a hidden renderer between two visible ones.
constexpr const char* kSurfaces = R"({
  "textures": {"C0": {"file": "caustic0.png", "size": [64, 64]}, "C1": {"file": "caustic1.png", "size": [64, 64]},
               "C2": {"file": "caustic2.png", "size": [64, 64]}},
  "materials": {"Water": {"shader": "WaterFX/Surface/Water"}, "Belt": {"shader": "Standard"},
                "Moss": {"shader": "Standard"}, "Stone": {"shader": "Standard"}, "Glass": {"shader": "Unlit"}},
  "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "depthTextureMode": 4}]},
    {"name": "Sea", "components": [{"type": "Renderer", "material": "Water"}, {"type": "WaterScroller"}]},
    {"name": "Pond", "components": [{"type": "Renderer", "material": "Water"}]},
    {"name": "Conveyor", "components": [{"type": "Renderer", "material": "Belt"}, {"type": "AnimatedUVs"}]},
    {"name": "Caustics", "components": [{"type": "Projector"},
      {"type": "causticsProjector", "images": ["C0", "C1", "C2"], "Delay": 0.1, "CausticIntensity": 0.7,
       "HeightCut": 1.5, "UnderWaterCut": 2.5, "CausticsSize": 0.4}]},
    {"name": "Ruins", "components": [{"type": "Obscured"}], "children": [
      {"name": "A", "components": [{"type": "Renderer", "material": "Moss"}]},
      {"name": "B", "active": false, "components": [{"type": "Renderer", "material": "Stone"}]},
      {"name": "C", "components": [{"type": "Renderer", "material": "Glass"}]}]},
    {"name": "Sign", "components": [{"type": "Renderer"}, {"type": "MeshSortingOrder"}]}
  ]})";

class SurfacesTest : public cityline::testing::GameTest {
protected:
    // Runs no frame, so a test can still change fields or shader support before any behaviour has
    // updated. At 50 frames a second one frame is 0.02 s, which makes whole seconds easy to count.
    void startSurfaces(int fps = 30) {
        game().setFps(fps);
        startWith("Surfaces", kSurfaces);
    }
    engine::RendererComponent& renderer(const char* path) { return behaviour<engine::RendererComponent>(path); }
    // Null until the projector has built its material. The returned pointer shares ownership, so a
    // test can keep an old material after it has been replaced.
    std::shared_ptr<Material> caustics() { return behaviour<engine::ProjectorComponent>("Caustics").material(); }
    game::causticsProjector& projector() { return behaviour<game::causticsProjector>("Caustics"); }
    // Gives a readable word when the material or its image is missing, so tests can compare and
    // print the result without checking for null.
    std::string shownImage() {
        const auto material = caustics();
        if (!material) return "(no material)";
        const auto image = material->textureOf("_Caustic");
        return image ? image->name : "(none)";
    }
    double gameTime() { return world().time().gameTime(); }
};

TEST_F(SurfacesTest, TheWaterScrollsTenTimesFasterVerticallyWithGameTimeAndAsksForDepth) {
    startSurfaces(50);
    game().frames(1000);  // 20 seconds of game time
    const auto offset = renderer("Sea").sharedMaterial()->textureOffsetOf("_MainTex");
    EXPECT_NEAR(gameTime(), 20.0, 1e-3);
    // Over 20 seconds the offset grows by 0.01 a second across and 0.1 a second down the texture,
    // which makes 0.2 and 2.0.
    EXPECT_NEAR(offset.x, 0.2f, 1e-4f);
    EXPECT_NEAR(offset.y, 2.0f, 1e-3f);
    EXPECT_TRUE(renderer("Sea").hasOwnMaterial()) << "the water draws with its own copy";
    EXPECT_EQ(renderer("Pond").sharedMaterial()->textureOffsetOf("_MainTex"), Vec2(0.0f)) << "the asset is left alone";
    // The flag with value 1 is combined with the 4 from the scene, so the mode becomes 5.
    EXPECT_EQ(behaviour<engine::CameraComponent>("Camera").depthTextureMode(), 4 | 1) << "the depth flag added, the others kept";
    world().time().setTimeScale(0.0f);
    game().frames(20);
    // The offset must match exactly, not nearly: it follows game time, which does not move at time
    // scale 0.
    EXPECT_EQ(renderer("Sea").sharedMaterial()->textureOffsetOf("_MainTex"), offset) << "paused, it stands still";
}

TEST_F(SurfacesTest, AWaterShaderTheDeviceDoesNotRunAsksForNoDepthTexture) {
    startSurfaces();
    // Done before the first frame, so the water never sees its shader as supported and has no
    // chance to ask for depth earlier.
    ASSERT_TRUE(world().shaderLibrary().setSupported("WaterFX/Surface/Water", false));
    game().frames(3);
    EXPECT_EQ(behaviour<engine::CameraComponent>("Camera").depthTextureMode(), 4);
    EXPECT_GT(renderer("Sea").sharedMaterial()->textureOffsetOf("_MainTex").y, 0.0f) << "it scrolls all the same";
}

TEST_F(SurfacesTest, AnimatedUVsScrollTheOwnMaterialSideways) {
    startSurfaces(50);
    game().frames(150);  // 3 seconds
    // Checked before material() is called below, so the copy is known to come from the scrolling
    // and not from the test's own access.
    ASSERT_TRUE(renderer("Conveyor").hasOwnMaterial());
    const auto offset = renderer("Conveyor").material()->textureOffsetOf("_MainTex");
    // Half a unit a second sideways for 3 seconds gives 1.5.
    EXPECT_NEAR(offset.x, 1.5f, 1e-3f);
    EXPECT_EQ(offset.y, 0.0f);
}

// With three images and a delay of 0.1 s at 30 frames a second: the first frame finds the
// projector, the second builds the material with image 0; then each change comes on the first frame
// whose summed time reaches 0.1 s, showing 0 again, then 1, 2, 0, 1.
TEST_F(SurfacesTest, TheCausticsFlipThroughTheirImagesAtTheirDelay) {
    startSurfaces(30);
    game().frames(1);
    EXPECT_EQ(caustics(), nullptr) << "the first frame only finds the projector";
    std::vector<std::string> changes;
    std::vector<int> changeFrames;
    // The changes are followed through curImage and not through the image shown, because the first
    // change shows C0 again and a comparison of names would miss it. The index moves on with each
    // change and so names the image that comes next.
    int lastCurImage = projector().curImage;
    for (int frame = 2; frame <= 40; ++frame) {
        game().frames(1);
        // The build on frame 2 is recorded as the first entry in its own right, whether or not the
        // index moved.
        if (frame == 2) {
            changes.push_back(shownImage());
            changeFrames.push_back(frame);
        } else if (projector().curImage != lastCurImage) {
            changes.push_back(shownImage());
            changeFrames.push_back(frame);
        }
        lastCurImage = projector().curImage;
    }
    // Taking seven entries needs at least seven changes. Even at the slowest gaps allowed below, 3
    // frames and then 4 each time, the seventh comes at frame 25 of the 40.
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + 7),
              (std::vector<std::string>{"C0", "C0", "C1", "C2", "C0", "C1", "C2"}));
    // The build's frame counts towards the first change.
    ASSERT_GE(changeFrames.size(), 2u);
    EXPECT_TRUE(changeFrames[1] - changeFrames[0] == 2 || changeFrames[1] - changeFrames[0] == 3) << changeFrames[1];
    for (std::size_t i = 2; i < changeFrames.size(); ++i) {
        const int gap = changeFrames[i] - changeFrames[i - 1];
        EXPECT_TRUE(gap == 3 || gap == 4) << "0.1 s is three frames of 1/30 s, give or take rounding: " << gap << " at " << i;
    }
}

TEST_F(SurfacesTest, TheCausticsMaterialIsBuiltFromTheShaderWithTheFieldsAndOneIntensityName) {
    startSurfaces();
    // The projector is found on the first frame and the material built on the second, so two
    // frames are the least that give one.
    game().frames(2);
    const auto material = caustics();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name, "Caustics Material");
    EXPECT_EQ(material->shader, "WaterFX/Projector/Caustics");
    EXPECT_FLOAT_EQ(material->number("_CausticsScale"), 0.4f);
    EXPECT_FLOAT_EQ(material->number("_CausticIntensity"), 0.7f);
    EXPECT_FLOAT_EQ(material->number("_HeightCut"), 1.5f);
    EXPECT_FLOAT_EQ(material->number("_UnderwaterCut"), 2.5f);
    // The scene sets no colour, so white is the field's default.
    EXPECT_EQ(material->colourOf("_CausticColor"), (platform::Colour{1, 1, 1, 1}));
    const auto& shaders = world().shaderLibrary();
    // A material accepts a number under any name, so a misspelt property would pass unnoticed.
    // Asking the shader library shows that each name is one the shader reads.
    for (const char* property : {"_Caustic", "_CausticsScale", "_CausticIntensity", "_CausticColor", "_HeightCut", "_UnderwaterCut"}) {
        EXPECT_TRUE(shaders.draws(*material, property)) << property;
    }
    // The refresh writes the intensity under the same name, so a change is drawn from the next frame.
    projector().CausticIntensity = 0.2f;
    game().frames(1);
    // The pointer fetched before the change already sees the new value, so the refresh writes into
    // the existing material instead of replacing it.
    EXPECT_FLOAT_EQ(material->number("_CausticIntensity"), 0.2f);
    // The spelling with the extra s must not appear beside the right one, or the intensity would
    // be kept under two names.
    EXPECT_EQ(material->floats.count("_CausticsIntensity"), 0u);
    // A value under a name the shader does not read is kept, and drawn by nothing.
    material->setFloat("_Shimmer", 3.0f);
    EXPECT_FLOAT_EQ(material->number("_Shimmer"), 3.0f);
    EXPECT_FALSE(shaders.draws(*material, "_Shimmer"));
}

TEST_F(SurfacesTest, UpdateProjectorBuildsAFreshMaterialFromTheCurrentFieldsOnce) {
    startSurfaces();
    game().frames(3);
    // Holding the first material keeps it alive, so the new one cannot take over its address and
    // the comparison of pointers below is sound.
    const auto first = caustics();
    projector().HeightCut = 9.0f;
    // The flag is a request for one rebuild: the next frame carries it out, logs a line and clears
    // the flag. The five frames at the end show that it does not happen again.
    projector().UpdateProjector = true;
    game().frames(1);
    EXPECT_EQ(game().logCount("Projector updated !"), 1u);
    EXPECT_FALSE(projector().UpdateProjector);
    const auto fresh = caustics();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->name, "Caustics Material");
    EXPECT_FLOAT_EQ(fresh->number("_HeightCut"), 9.0f);
    game().frames(5);
    EXPECT_EQ(game().logCount("Projector updated !"), 1u);
}

TEST_F(SurfacesTest, WithoutSetParametersAFieldChangeWaitsForTheNextBuild) {
    startSurfaces();
    // Switched off before the first frame, so no refresh has run. The material is then built with
    // the height cut of 1.5 from the scene and keeps it until a rebuild is asked for.
    projector().setParameters = false;
    game().frames(3);
    projector().HeightCut = 4.0f;
    game().frames(3);
    EXPECT_FLOAT_EQ(caustics()->number("_HeightCut"), 1.5f);
    projector().UpdateProjector = true;
    game().frames(1);
    EXPECT_FLOAT_EQ(caustics()->number("_HeightCut"), 4.0f);
}

TEST_F(SurfacesTest, ACausticsImageOutsideTheListIsAnErrorLineAndNoChange) {
    startSurfaces();
    game().frames(3);
    const std::string before = shownImage();
    // With three images the valid indexes are 0 to 2, so 3 is the first one past the end; -1 below
    // tries the other side.
    projector().curImage = 3;
    projector().Delay = 0.0f;  // a change on every frame
    game().frames(1);
    EXPECT_EQ(shownImage(), before);
    EXPECT_TRUE(game().errorContains("no image 3 among the 3 of 'images'")) << lastLogLine();
    projector().curImage = -1;
    game().frames(1);
    EXPECT_TRUE(game().errorContains("no image -1 among the 3 of 'images'")) << lastLogLine();
    EXPECT_EQ(shownImage(), before);
    // Emptying the list while the scene runs does not stop the rebuild: a material is still made,
    // only without a texture, and the error is logged.
    projector().images.clear();
    projector().UpdateProjector = true;
    game().frames(1);
    EXPECT_EQ(caustics()->textureOf("_Caustic"), nullptr) << "built without an image";
    EXPECT_TRUE(game().errorContains("no image 0 among the 0 of 'images'")) << lastLogLine();
}

TEST_F(SurfacesTest, ASceneWithNoCausticsImagesIsRefused) {
    // At load time an empty list is treated more strictly than at run time: the scene does not
    // start, and the error names both the field and what it needs.
    game().addScene("Empty", R"({"objects": [{"name": "Caustics", "components": [{"type": "Projector"},
        {"type": "causticsProjector", "images": []}]}]})");
    EXPECT_FALSE(game().start("Empty"));
    EXPECT_TRUE(game().errorContains("images")) << lastLogLine();
    EXPECT_TRUE(game().errorContains("at least one texture")) << lastLogLine();
}

TEST_F(SurfacesTest, ObscuredPutsEveryOwnMaterialBelowItInQueue2002ButTheStoppedOne) {
    startSurfaces();
    // Glass is named as the exception before the first frame runs, so that its queue is never
    // touched and stays at 2000 while the others move to 2002.
    behaviour<game::Obscured>("Ruins").stoppedMaterial = renderer("Ruins/C").material();
    game().frames(2);
    EXPECT_EQ(renderer("Ruins/A").material()->renderQueue, 2002);
    EXPECT_EQ(renderer("Ruins/B").material()->renderQueue, 2002) << "a hidden renderer too";
    EXPECT_EQ(renderer("Ruins/C").material()->renderQueue, 2000);
}

TEST_F(SurfacesTest, MeshSortingOrderSetsTheOrderOnWakeAndOnEachShow) {
    startSurfaces();
    game().frames(1);
    EXPECT_EQ(renderer("Sign").sortingOrder(), 1000);
    // The 5 is a marker that only a fresh write of 1000 can replace. It survives the hidden frame,
    // which shows that nothing is written while the object is inactive.
    renderer("Sign").setSortingOrder(5);
    game().object("Sign").setActive(false);
    game().frames(1);
    EXPECT_EQ(renderer("Sign").sortingOrder(), 5);
    game().object("Sign").setActive(true);
    // No frame runs after the object is shown, so the order must be set within setActive.
    EXPECT_EQ(renderer("Sign").sortingOrder(), 1000);
}

TEST_F(SurfacesTest, PointLightsKeepTheirSettingsAndRefuseNegativeOnes) {
    startWith("Lights", R"({"objects": [{"name": "Lamp", "components": [
        {"type": "PointLight", "range": 8, "intensity": 1.5, "colour": [1, 0.9, 0.7, 1]}]}]})");
    const auto& lamp = behaviour<engine::LightComponent>("Lamp");
    EXPECT_FLOAT_EQ(lamp.range(), 8.0f);
    EXPECT_FLOAT_EQ(lamp.intensity(), 1.5f);
    EXPECT_EQ(lamp.colour(), (platform::Colour{1.0f, 0.9f, 0.7f, 1.0f}));
    // Each entry breaks one rule only: a negative range, a negative intensity, a colour with three
    // channels instead of four, and a colour with a negative channel. The scene is added again
    // under the same name on each pass, and the error has to name the object at fault.
    for (const char* setting : {R"("range": -1)", R"("intensity": -0.5)", R"("colour": [1, 1, 1])", R"("colour": [1, -1, 1, 1])"}) {
        game().addScene("Bad", std::string(R"({"objects": [{"name": "Lamp", "components": [{"type": "PointLight", )") + setting + "}]}]}");
        EXPECT_FALSE(game().start("Bad")) << setting;
        EXPECT_TRUE(game().errorContains("Lamp")) << setting << ": " << lastLogLine();
    }
}

}  // namespace
