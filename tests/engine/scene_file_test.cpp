// Scene files: what a good file builds, and the precise error of each broken one.

#include <gmock/gmock.h>

#include <cmath>

#include "support/game_fixture.hpp"
#include "wallet/money_kanchox.hpp"

namespace {

class SceneFileTest : public cityline::testing::GameTest {};

TEST_F(SceneFileTest, BuildsObjectsTransformsTagsComponentsAndReferences) {
    startWith("Good", R"({
      "animators": {"Door": {"default": "shut", "states": [{"name": "shut"}, {"name": "open", "duration": 1, "next": "shut"}]}},
      "objects": [
        {"name": "Root", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "components": [{"type": "Animator", "controller": "Door"}],
         "children": [
           {"name": "Child", "position": [0, 0, 1], "active": false,
            "components": [{"type": "TextLabel", "text": "hello"}, {"type": "SoundSource", "enabled": false}]}]},
        {"name": "Hud", "components": [
          {"type": "Money_kanchox", "VoskiTxt": "Root/Child#TextLabel", "AdamandTxt": "Root/Child",
           "VoskiText": "Root", "AnimVoskiMecanal": "Root", "Cash": "Root/Child", "voski": -3}]}]})");
    auto& root = game().object("Root");
    auto& child = game().object("Root/Child");
    EXPECT_EQ(root.tag(), "Player");
    EXPECT_TRUE(root.activeInHierarchy());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_EQ(child.parent(), &root);
    // Child at local (0, 0, 1) under a parent turned 90 degrees about up and scaled 2: world x + 2.
    const platform::Vec3 p = child.position();
    EXPECT_NEAR(p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
    EXPECT_EQ(game().text("Root/Child"), "hello");
    EXPECT_FALSE(child.findComponent<platform::SoundSource>()->enabled());
    EXPECT_EQ(root.findComponent<platform::Animator>()->currentState(), "shut");
    const auto& display = behaviour<game::Money_kanchox>("Hud");
    EXPECT_EQ(display.voski, -3);
    EXPECT_EQ(display.VoskiTxt.getIfAlive(), child.findComponent<platform::TextLabel>());
    EXPECT_EQ(display.VoskiText.getIfAlive(), &root);
    EXPECT_EQ(display.AnimVoskiMecanal.getIfAlive(), root.findComponent<platform::Animator>());
}

struct Broken {
    const char* what;
    const char* text;
    const char* error;
};

TEST_F(SceneFileTest, EachBrokenFileGivesItsErrorAndTheCurrentSceneKeepsRunning) {
    const Broken cases[] = {
        {"malformed JSON", "{\"objects\": [\n  {\"name\": \"A\",,}]}",
         "Broken.json: malformed JSON at line 2, column 16: syntax error while parsing object key - unexpected ','; expected string literal"},
        {"unknown behaviour", R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Monee"}]}]}]})",
         "Broken.json: object 'A/B': unknown component type 'Monee'"},
        {"unknown field", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "VoskiTx": null}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' has no field 'VoskiTx'"},
        {"wrong type", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "voski": "ten"}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'voski': expected an integer, got \"ten\""},
        {"integer too large", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "voski": 3000000000}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'voski': 3000000000 does not fit a 32-bit integer"},
        {"path names nothing", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "VoskiTxt": "HUD/Coins"}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'VoskiTxt': path 'HUD/Coins' names no object"},
        {"object lacks the component", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "VoskiTxt": "HUD"}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'VoskiTxt': object 'HUD' has no TextLabel"},
        {"duplicate name on a path", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel"}]}, {"name": "L"},
             {"name": "HUD", "components": [{"type": "Money_kanchox", "VoskiTxt": "L"}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'VoskiTxt': path 'L' names more than one object"},
        {"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})", "Broken.json: object 'A': unknown key 'positon'"},
        {"bad position", R"({"objects": [{"name": "A", "position": [0, 0]}]})",
         "Broken.json: object 'A': 'position': expected three numbers, got [0,0]"},
        {"unknown operation", R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": [
             {"target": "H", "behaviour": "Money_kanchox", "op": "AnimVosk"}]}]}, {"name": "H", "components": [{"type": "Money_kanchox"}]}]})",
         "Broken.json: object 'B': Button onClick[0]: behaviour 'Money_kanchox' has no operation 'AnimVosk'"},
        {"unknown animator", R"({"objects": [{"name": "A", "components": [{"type": "Animator", "controller": "Nope"}]}]})",
         "Broken.json: object 'A': Animator 'controller': no animator named 'Nope' in this file"},
        {"no objects", R"({"object": []})", "Broken.json: unknown key 'object'"},
    };
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    for (const Broken& c : cases) {
        game().addScene("Broken", c.text);
        world().loadScene("Broken");
        game().frames(1);
        EXPECT_EQ(lastLogLine(), c.error) << c.what;
        EXPECT_EQ(world().currentScene(), "Running") << c.what;
        EXPECT_NE(game().find("Alive"), nullptr) << c.what;
    }
    world().loadScene("Nowhere");
    game().frames(1);
    EXPECT_THAT(lastLogLine(), ::testing::StartsWith("no scene named 'Nowhere'"));
}

TEST_F(SceneFileTest, EveryShippedSceneLoads) {
    for (const auto& entry : std::filesystem::directory_iterator(CITYLINE_SCENES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        EXPECT_TRUE(game().start(name)) << name << ": " << lastLogLine();
        game().frames(2);
        EXPECT_EQ(world().engineLog().errorCount(), 0u) << name << ": " << lastLogLine();
    }
}

}  // namespace
