// Scene files: what a good file builds, and the precise error of each broken one.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "engine/scene_file/json_tree.hpp"
#include "missions/timer.hpp"
#include "support/game_fixture.hpp"
#include "wallet/money_kanchox.hpp"

namespace {

// Runs scene texts through the real loader in a running game and checks either the objects that
// come out or the exact log line of a refusal. The fixture adds nothing of its own: startWith,
// game(), world(), behaviour and lastLogLine are inherited. Tests of good files start a scene and
// read back its objects and handles; tests of broken files first start "Running", then load a bad
// scene over it and check that "Running" stays. JsonTreeTest needs no game and calls the JSON
// reader directly, for the key lookup that component reading depends on.
class SceneFileTest : public cityline::testing::GameTest {};

// One small scene covers a nested object, a tag, a transform, engine components, a behaviour and
// its references, so a failure here points at basic loading before the narrower tests below are
// worth reading.
TEST_F(SceneFileTest, BuildsObjectsTransformsTagsComponentsAndReferences) {
    // "Root/Child#TextLabel" names the component type after the path, while the other references
    // give the path alone and leave the type to the field. Hud stands after Root here; the test
    // with the "Mixed" scene covers references to objects that come later in the file.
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
    // The child is hidden by its own "active": false, not by its parent, which is active. Its
    // components are still built and can be looked up below.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_EQ(child.parent(), &root);
    // Child at local (0, 0, 1) under a parent turned 90 degrees about up and scaled 2: world x + 2.
    const platform::Vec3 p = child.position();
    // The rotation goes through floating-point arithmetic, so the position is compared with a
    // tolerance: scale 2 turns the offset (0, 0, 1) into (0, 0, 2), the quarter turn makes it (2,
    // 0, 0), and adding the root's (1, 2, 3) gives (3, 2, 3).
    EXPECT_NEAR(p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
    EXPECT_EQ(game().text("Root/Child"), "hello");
    EXPECT_FALSE(child.findComponent<platform::SoundSource>()->enabled());
    EXPECT_EQ(root.findComponent<platform::Animator>()->currentState(), "shut");
    const auto& display = behaviour<game::Money_kanchox>("Hud");
    EXPECT_EQ(display.voski, -3);
    // Handles are compared by address, so the field must hold the very component on the child and
    // not an equal one elsewhere.
    EXPECT_EQ(display.VoskiTxt.getIfAlive(), child.findComponent<platform::TextLabel>());
    // VoskiText and VoskiTxt are two fields one letter apart: the first holds the object itself,
    // the second a label on an object. Swapping them changes what the same path resolves to.
    EXPECT_EQ(display.VoskiText.getIfAlive(), &root);
    EXPECT_EQ(display.AnimVoskiMecanal.getIfAlive(), root.findComponent<platform::Animator>());
}

// A scene of many distinct tags, each met again out of order, and untagged objects between them:
// every object reads back its own tag, past the few a scene is expected to use.
TEST_F(SceneFileTest, EveryObjectOfAManyTaggedSceneKeepsItsOwnTag) {
    constexpr int kTags = 40;
    std::string objects;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kTags; ++i) {
            // The second round meets the 40 tags in a scrambled order. As 7 and 40 share no
            // factor, each tag comes up exactly once: i = 1 gives 7, i = 5 gives 35 and i = 6
            // wraps round to 2. The check further down repeats this formula, so the two must
            // change together.
            const int tag = round == 0 ? i : (i * 7) % kTags;
            // Each step adds a tagged object "O<round>_<i>" and an untagged "U<round>_<i>" right
            // after it, 160 objects in all. The std::string around the first literal is needed,
            // because two plain literals cannot be joined with +.
            objects += (objects.empty() ? "" : ", ") + std::string(R"({"name": "O)") + std::to_string(round) + "_" + std::to_string(i) +
                       R"(", "tag": "Tag)" + std::to_string(tag) + R"("}, {"name": "U)" + std::to_string(round) + "_" + std::to_string(i) + R"("})";
        }
    }
    startWith("Tags", R"({"objects": [)" + objects + "]}");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kTags; ++i) {
            const int tag = round == 0 ? i : (i * 7) % kTags;
            const std::string suffix = std::to_string(round) + "_" + std::to_string(i);
            EXPECT_EQ(game().object("O" + suffix).tag(), "Tag" + std::to_string(tag)) << suffix;
            // An object without a "tag" key reads back "Untagged". With a tagged neighbour on
            // either side, a tag carried over from the object before would show up here.
            EXPECT_EQ(game().object("U" + suffix).tag(), "Untagged") << suffix;
        }
    }
}

// A handle field names the first component of its type on the object its path names, wherever it
// sits among the object's components, and whichever class of that type it is; the same type on two
// objects, and two types on one, each resolve on their own.
TEST_F(SceneFileTest, AReferenceNamesTheFirstComponentOfItsTypeWhereverItSits) {
    // Hud comes first and names objects that follow it, so its paths can only be resolved once
    // those objects exist. Speaker holds two sound sources and two labels with an Animator in
    // front, so that "first of its type" differs from "first component".
    startWith("Mixed", R"({"objects": [
        {"name": "Hud", "components": [
          {"type": "Money_kanchox", "VoskiTxt": "Late", "AdamandTxt": "Speaker", "Cash": "Speaker", "VoskiText": "Late",
           "AnimVoskiMecanal": null}]},
        {"name": "Speaker", "components": [
          {"type": "Animator"}, {"type": "SoundSource"}, {"type": "TextLabel", "text": "first"},
          {"type": "SoundSource"}, {"type": "TextLabel", "text": "second"}]},
        {"name": "Late", "components": [{"type": "SoundSource"}, {"type": "TextLabel", "text": "late"}]}]})");
    const auto& display = behaviour<game::Money_kanchox>("Hud");
    const auto& speaker = game().object("Speaker").components();
    const auto& late = game().object("Late");
    // The lines below index into this list, so the test has to stop here if the count is wrong.
    // The order is that of the file: Animator 0, SoundSource 1, TextLabel "first" 2, SoundSource
    // 3, TextLabel "second" 4.
    ASSERT_EQ(speaker.size(), 5u);
    // Cash and AdamandTxt name the same path, "Speaker", and end at different components, 1 and 2,
    // because the type of the field picks among them.
    EXPECT_EQ(display.Cash.getIfAlive(), speaker[1].get());
    EXPECT_EQ(display.AdamandTxt.getIfAlive(), speaker[2].get());
    EXPECT_EQ(display.AdamandTxt->text(), "first");
    EXPECT_EQ(display.VoskiTxt.getIfAlive(), late.components()[1].get());
    EXPECT_EQ(display.VoskiText.getIfAlive(), &late);
    // A null in the file is a valid value for a handle field and leaves it empty; it is not
    // treated as a path that names nothing.
    EXPECT_TRUE(display.AnimVoskiMecanal.empty());
}

// Two roots are called "Twin", but only the first has a child "Only", so the full path "Twin/Only"
// has one match and must load. A path that ends at a shared name is refused, as the "duplicate
// name on a path" case below shows with 'L'.
TEST_F(SceneFileTest, APathIsAmbiguousOnlyWhereTwoObjectsShareIt) {
    startWith("Twins", R"({"objects": [
        {"name": "Twin", "children": [{"name": "Only", "components": [{"type": "TextLabel", "text": "one"}]}]},
        {"name": "Twin"},
        {"name": "Hud", "components": [{"type": "Money_kanchox", "VoskiTxt": "Twin/Only"}]}]})");
    const auto& display = behaviour<game::Money_kanchox>("Hud");
    EXPECT_EQ(display.VoskiTxt.getIfAlive(), game().object("Twin/Only").findComponent<platform::TextLabel>());
}

// What the reader decodes: a byte order mark, escapes (a surrogate pair among them), numbers in
// every form JSON has, among them an integer beyond 64 bits that a float field takes; digits
// beyond 64 bits in a name or a text stay as written.
TEST_F(SceneFileTest, TextsAndNumbersAreReadAsJsonWritesThem) {
    // The three bytes in front are the UTF-8 byte order mark. They stand in an ordinary literal so
    // that the compiler turns them into bytes, while the raw literal after them hands its
    // backslash escapes to the reader undecoded.
    startWith("Escapes", std::string("\xEF\xBB\xBF") + R"({"objects": [
        {"name": "Caf\u00e9 \"A\" \ud83d\ude97", "position": [1e-400, 0.5E+1, -2], "scale": [-0, 1.0, 2e0],
         "components": [{"type": "TextLabel", "text": "line\nbreak\t\\ \/"}]},
        {"name": "Hud", "components": [{"type": "Money_kanchox", "voski": -0, "VoskiTxt": "Caf\u00E9 \"A\" \uD83D\uDE97"}]},
        {"name": "Clock", "components": [{"type": "Timer", "time": 123456789012345678901234567890}]},
        {"name": "99999999999999999999", "components": [{"type": "TextLabel", "text": "\"-123456789012345678901234567890\" 1"}]}]})");
    // The expected name is written as UTF-8 bytes: U+00E9 is C3 A9, and the surrogate pair D83D
    // DE97 joins into U+1F697, which is F0 9F 9A 97. Decoding the two halves separately would give
    // different bytes.
    const auto& named = game().object("Caf\xC3\xA9 \"A\" \xF0\x9F\x9A\x97");
    // 1e-400 is too small for a double and reads as 0, whereas a number too large, such as 1e400,
    // is refused in the broken cases below. 0.5E+1 is 5.
    EXPECT_EQ(named.localPosition(), platform::Vec3(0.0f, 5.0f, -2.0f));
    EXPECT_EQ(named.localScale(), platform::Vec3(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(game().text(named.path()), "line\nbreak\t\\ /");
    const auto& display = behaviour<game::Money_kanchox>("Hud");
    EXPECT_EQ(display.voski, 0);
    // Hud writes the same name with upper-case hex digits in its escapes, and the reference still
    // resolves, so paths are compared after decoding and not as they are spelled in the file.
    EXPECT_EQ(display.VoskiTxt.getIfAlive(), named.findComponent<platform::TextLabel>());
    // The 30-digit integer does not fit 64 bits, so it can only arrive as a rounded floating-point
    // value; the comparison allows for that rounding.
    EXPECT_FLOAT_EQ(behaviour<game::Timer>("Clock").time, 1.2345679e29f);
    // The escaped quotes put a quote mark right before the minus sign, so the digits look like a
    // bare number to code that does not track where a text starts and ends. They have to come back
    // unchanged.
    EXPECT_EQ(game().text("99999999999999999999"), "\"-123456789012345678901234567890\" 1");
}

// Keys for a component with more members than the reader sorts in place.
std::string manyKeys(int count) {
    std::string keys;
    // Each key brings its own leading comma, so the result can be appended straight after an
    // earlier member: a count of 2 gives , "k100": 0, "k101": 1. Numbers starting at 100 keep the
    // keys equally long, so that they sort in counting order for any count up to 900.
    for (int i = 0; i < count; ++i) keys += ", \"k" + std::to_string(100 + i) + "\": " + std::to_string(i);
    return keys;
}

// One refused file: a label for failure output, the scene text and the whole log line it must
// produce.
struct Broken {
    const char* what;
    // A std::string, because some cases hold a NUL byte inside the text. Those cases are joined
    // from std::string parts and the character '\0'; a plain literal converted to a string would
    // end at the NUL and test something else.
    std::string text;
    // Compared with the log line for equality, so rewording a message in the loader means changing
    // it here too. The parts after "malformed JSON at" also carry the wording of the JSON parser.
    const char* error;
};

// The start of a file whose object H0 names L/A, for the broken files that follow it.
const std::string kLabels = R"({"name": "L", "children": [{"name": "A", "components": [{"type": "TextLabel"}]}]}, )";
// H0 gives three keys, "type", "voski" and "VoskiTxt", and resolves L/A. The H1 that follows in
// most of these cases also gives three keys of the same class, with one thing wrong, so anything
// carried over from H0 must be checked again and not assumed.
const std::string kFirst = R"({"name": "H0", "components": [{"type": "Money_kanchox", "voski": 1, "VoskiTxt": "L/A"}]}, )";

// Numbers are refused at different stages. 1e400 exceeds a double and is refused by its line and
// column. 1e39 fits a double but not a float, whose limit is about 3.4e38, so the field that takes
// it complains. 3000000000 is an integer above 2147483647 and "does not fit"; 18446744073709551616
// is 2^64, has already become a double, and so is "expected an integer" instead.
TEST_F(SceneFileTest, EachBrokenFileGivesItsErrorAndTheCurrentSceneKeepsRunning) {
    // Lines and columns count from 1, and a column is that of the offending character or the first
    // one of a number. In the first case the second line is two spaces, then {"name": "A",, and
    // its second comma is character 16. In the NUL case {"objects": [ takes 13 characters, so the
    // NUL is at column 14. An edit to a case's text ahead of the fault moves the expected column.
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
        {"path not a text", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "VoskiTxt": 5}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'VoskiTxt': expected a path, got 5"},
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
        {"camera field of view out of range", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "fieldOfView": 180}]}]})",
         "Broken.json: object 'Eye': Camera 'fieldOfView': expected a number of degrees above 0 and below 180, got 180"},
        {"camera far plane before its near plane", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "farClip": 2, "nearClip": 5}]}]})",
         "Broken.json: object 'Eye': Camera 'farClip': expected a distance beyond 'nearClip' (5), got 2"},
        {"camera depth-texture flags unknown", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "depthTextureMode": 8}]}]})",
         "Broken.json: object 'Eye': Camera 'depthTextureMode': expected flags from 0 to 7 (1 depth, 2 depth and normals, 4 motion vectors), got 8"},
        {"box of negative size", R"({"objects": [{"name": "Box", "components": [{"type": "BoxCollider", "size": [1, -1, 1]}]}]})",
         "Broken.json: object 'Box': BoxCollider 'size': expected three numbers of 0 or more, got [1,-1,1]"},
        {"box size of two numbers", R"({"objects": [{"name": "Box", "components": [{"type": "BoxCollider", "size": [1, 1]}]}]})",
         "Broken.json: object 'Box': BoxCollider 'size': expected three numbers of 0 or more, got [1,1]"},
        {"sphere of negative radius", R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider", "radius": -0.5}]}]})",
         "Broken.json: object 'Ball': SphereCollider 'radius': expected a number of 0 or more, got -0.5"},
        {"a box setting on a sphere", R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider", "size": [1, 1, 1]}]}]})",
         "Broken.json: object 'Ball': SphereCollider has no setting 'size'"},
        {"collider trigger not a flag", R"({"objects": [{"name": "Box", "components": [{"type": "BoxCollider", "trigger": 1}]}]})",
         "Broken.json: object 'Box': BoxCollider 'trigger': expected true or false, got 1"},
        {"label text not a text", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel", "text": 5}]}]})",
         "Broken.json: object 'L': TextLabel 'text': expected a text, got 5"},
        {"engine component enabled not a flag", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel", "enabled": "no"}]}]})",
         "Broken.json: object 'L': TextLabel 'enabled': expected true or false, got \"no\""},
        {"button handlers not a list", R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": {"op": "x"}}]}]})",
         "Broken.json: object 'B': Button 'onClick': expected a list of handlers, got {\"op\":\"x\"}"},
        {"animator controller not a name", R"({"objects": [{"name": "A", "components": [{"type": "Animator", "controller": 3}]}]})",
         "Broken.json: object 'A': Animator 'controller': expected the name of an animator, got 3"},
        {"camera near plane at 0", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "nearClip": 0}]}]})",
         "Broken.json: object 'Eye': Camera 'nearClip': expected a number above 0, got 0"},
        {"camera depth-texture flags not a whole number", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "depthTextureMode": 1.5}]}]})",
         "Broken.json: object 'Eye': Camera 'depthTextureMode': expected flags from 0 to 7 (1 depth, 2 depth and normals, 4 motion vectors), got 1.5"},
        {"camera depth-texture flags beyond 32 bits", R"({"objects": [{"name": "Eye", "components": [{"type": "Camera", "depthTextureMode": 10000000000}]}]})",
         "Broken.json: object 'Eye': Camera 'depthTextureMode': expected flags from 0 to 7 (1 depth, 2 depth and normals, 4 motion vectors), got 10000000000"},
        {"no objects", R"({"object": []})", "Broken.json: unknown key 'object'"},
        {"number beyond double range as the whole file", "1e400", "Broken.json: the number 1e400 at line 1, column 1 is beyond the range of a double"},
        {"number beyond double range in a list", R"({"objects": [{"name": "A", "position": [0, -1e400, 0]}]})",
         "Broken.json: the number -1e400 in key 'position' at line 1, column 44 is beyond the range of a double"},
        {"number beyond float range in a position", R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})",
         "Broken.json: object 'A': 'position': [1e+39,0,0] holds a number beyond the range of a float"},
        {"number beyond float range in a float field", R"({"objects": [{"name": "T", "components": [{"type": "Timer", "time": -1e39}]}]})",
         "Broken.json: object 'T': behaviour 'Timer' field 'time': -1e+39 is beyond the range of a float"},
        {"NaN", "{\"objects\": [{\"name\": \"A\", \"scale\": [NaN, 1, 1]}]}",
         "Broken.json: malformed JSON at line 1, column 38: syntax error while parsing value - invalid literal; last read: '\"scale\": [N' "
         "(JSON has no NaN or Infinity: a number must be finite)"},
        {"invalid UTF-8", "{\"objects\": [{\"name\": \"caf\xC3(\"}]}",
         "Broken.json: malformed JSON at line 1, column 28: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
         "last read: '\"caf\\xC3('"},
        {"a key twice in an object", R"({"objects": [{"name": "A", "tag": "Player", "tag": "Enemy"}]})",
         "Broken.json: object 'A': key 'tag' appears twice"},
        {"a key twice in a component", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "voski": 1, "voski": 2}]}]})",
         "Broken.json: object 'HUD': component 'Money_kanchox': key 'voski' appears twice"},
        {"a key twice in a handler", R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": [
             {"target": "B", "target": "B", "behaviour": "Money_kanchox", "op": "AnimVosk"}]}]}]})",
         "Broken.json: object 'B': Button onClick[0]: key 'target' appears twice"},
        {"a key twice at the top", R"({"objects": [], "objects": [{"name": "A"}]})", "Broken.json: key 'objects' appears twice"},
        {"a key twice in an animator state", R"({"animators": {"D": {"states": [{"name": "s", "loop": true, "loop": false}]}}, "objects": []})",
         "Broken.json: animator 'D': state 's': key 'loop' appears twice"},
        {"a key twice in a value no setting takes", R"({"objects": [{"name": "A", "tag": {"x": 1, "x": 2}}]})",
         "Broken.json: object 'A': 'tag': expected a text, got {\"x\":2}"},
        // Of two repeated keys, the one repeated first in the file is named, in a short object and a long one.
        {"the key repeated first", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "zz": 1, "aa": 1, "zz": 2, "aa": 2}]}]})",
         "Broken.json: object 'HUD': component 'Money_kanchox': key 'zz' appears twice"},
        {"the key repeated first among many", R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox")" + manyKeys(30) +
             R"(, "zz": 1, "aa": 1, "zz": 2, "aa": 2}]}]})",
         "Broken.json: object 'HUD': component 'Money_kanchox': key 'zz' appears twice"},
        // A key given twice is refused in every kind of object a scene holds.
        {"a key twice in an engine component", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel", "text": "a", "text": "b"}]}]})",
         "Broken.json: object 'L': component 'TextLabel': key 'text' appears twice"},
        {"a component's type twice", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel", "type": "Money_kanchox"}]}]})",
         "Broken.json: object 'L': component 'Money_kanchox': key 'type' appears twice"},
        {"an object's name twice", R"({"objects": [{"name": "A", "name": "B"}]})", "Broken.json: object 'B': key 'name' appears twice"},
        {"a key no object takes, twice", R"({"objects": [{"name": "A", "zz": 1, "zz": 2}]})", "Broken.json: object 'A': key 'zz' appears twice"},
        {"a key twice in a record", R"({"objects": [{"name": "P", "components": [{"type": "ClipPlayer", "clips": [{"name": "a", "name": "b"}]}]}]})",
         "Broken.json: object 'P': ClipPlayer clips[0]: key 'name' appears twice"},
        {"a key twice in a material's floats", R"({"materials": {"M": {"floats": {"_a": 1, "_a": 2}}}, "objects": []})",
         "Broken.json: material 'M' 'floats': key '_a' appears twice"},
        {"a key twice in a texture", R"({"textures": {"T": {"file": "a.png", "file": "b.png"}}, "objects": []})",
         "Broken.json: texture 'T': key 'file' appears twice"},
        {"a key twice in an animation event",
         R"({"animators": {"D": {"states": [{"name": "s", "events": [{"op": "x", "op": "y", "time": 0}]}]}}, "objects": []})",
         "Broken.json: animator 'D': state 's' event: key 'op' appears twice"},
        // Of two faults in one object, the one whose key sorts first is named, whatever the file's order.
        {"two keys no object takes", R"({"objects": [{"name": "A", "zz": 1, "aa": 2}]})", "Broken.json: object 'A': unknown key 'aa'"},
        {"a key no object takes after a malformed tag", R"({"objects": [{"name": "A", "zz": 1, "tag": 5}]})",
         "Broken.json: object 'A': 'tag': expected a text, got 5"},
        {"a malformed position after a malformed tag", R"({"objects": [{"name": "A", "tag": 5, "position": 1}]})",
         "Broken.json: object 'A': 'position': expected three numbers, got 1"},
        {"a field no behaviour has after a malformed one",
         R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "zz": 1, "voski": "x"}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'voski': expected an integer, got \"x\""},
        {"a setting no label has after a malformed one", R"({"objects": [{"name": "L", "components": [{"type": "TextLabel", "zz": 1, "text": 5}]}]})",
         "Broken.json: object 'L': TextLabel 'text': expected a text, got 5"},
        {"a lone low surrogate", R"({"objects": [{"name": "\udc00"}]})",
         "Broken.json: malformed JSON at line 1, column 29: syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF "
         R"(must follow U+D800..U+DBFF; last read: '"\udc00')"},
        {"a high surrogate without its low half", R"({"objects": [{"name": "\ud800x"}]})",
         "Broken.json: malformed JSON at line 1, column 30: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
         R"(must be followed by U+DC00..U+DFFF; last read: '"\ud800x')"},
        {"text after the scene", R"({"objects": []} x)",
         "Broken.json: malformed JSON at line 1, column 17: syntax error while parsing value - invalid literal; last read: "
         R"('"objects": []} x'; expected end of input)"},
        // nlohmann ends a text at a NUL byte; a scene file is refused for holding one, wherever it is.
        {"a NUL byte inside the scene", std::string(R"({"objects": [)") + '\0' + "]}",
         "Broken.json: a NUL byte (\\x00) at line 1, column 14: a scene file is text and holds no control bytes"},
        {"a NUL byte and more after the scene", std::string("{\"objects\": []}\n") + '\0' + "{\"objects\": 5}",
         "Broken.json: a NUL byte (\\x00) at line 2, column 1: a scene file is text and holds no control bytes"},
        {"a number then a NUL byte", std::string("123") + '\0',
         "Broken.json: a NUL byte (\\x00) at line 1, column 4: a scene file is text and holds no control bytes"},
        {"malformed JSON before a NUL byte", std::string(R"({"objects": [,)") + '\0',
         "Broken.json: malformed JSON at line 1, column 14: syntax error while parsing value - unexpected ','; expected '[', '{', or a literal"},
        {"a negative animator state duration", R"({"animators": {"D": {"states": [{"name": "s", "duration": -1}]}}, "objects": []})",
         "Broken.json: animator 'D': state 's' 'duration': expected a number of 0 or more, got -1"},
        {"a number with a leading zero", R"({"objects": [{"name": "A", "position": [01, 0, 0]}]})",
         "Broken.json: malformed JSON at line 1, column 42: syntax error while parsing array - unexpected number literal; expected ']'"},
        {"a number beyond double range in a name", R"({"objects": [{"name": 1E309}]})",
         "Broken.json: the number 1E309 in key 'name' at line 1, column 23 is beyond the range of a double"},
        {"an integer beyond 64 bits where an integer is expected",
         R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "voski": 18446744073709551616}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'voski': expected an integer, got 1.8446744073709552e+19"},
        {"the smallest 64-bit integer where a 32-bit one is expected",
         R"({"objects": [{"name": "HUD", "components": [{"type": "Money_kanchox", "voski": -9223372036854775808}]}]})",
         "Broken.json: object 'HUD': behaviour 'Money_kanchox' field 'voski': -9223372036854775808 does not fit a 32-bit integer"},
        // A component that gives as many keys as the one before it, one of them repeated or unknown, or a
        // reference after one that shares its parent and names nothing, is refused as any other.
        {"a key repeated", "{\"objects\": [" + kLabels + kFirst + R"({"name": "H1", "components": [{"type": "Money_kanchox", "voski": 1, "voski": 2}]}]})",
         "Broken.json: object 'H1': component 'Money_kanchox': key 'voski' appears twice"},
        {"a key unknown", "{\"objects\": [" + kLabels + kFirst + R"({"name": "H1", "components": [{"type": "Money_kanchox", "voski": 1, "VoskiTx": "L/A"}]}]})",
         "Broken.json: object 'H1': behaviour 'Money_kanchox' has no field 'VoskiTx'"},
        {"a wrong value", "{\"objects\": [" + kLabels + kFirst + R"({"name": "H1", "components": [{"type": "Money_kanchox", "voski": "x", "VoskiTxt": "L/A"}]}]})",
         "Broken.json: object 'H1': behaviour 'Money_kanchox' field 'voski': expected an integer, got \"x\""},
        {"a sibling that is not there", "{\"objects\": [" + kLabels + kFirst + R"({"name": "H1", "components": [{"type": "Money_kanchox", "voski": 1, "VoskiTxt": "L/B"}]}]})",
         "Broken.json: object 'H1': behaviour 'Money_kanchox' field 'VoskiTxt': path 'L/B' names no object"},
        // The file's first reference, and an object "A" at the scene's root.
        {"a path from an empty name", "{\"objects\": [" + kLabels +
             R"({"name": "A", "components": [{"type": "TextLabel"}]}, {"name": "H1", "components": [{"type": "Money_kanchox", "VoskiTxt": "/A"}]}]})",
         "Broken.json: object 'H1': behaviour 'Money_kanchox' field 'VoskiTxt': path '/A' names no object"},
        {"a parent's child whose parent is another", "{\"objects\": [" + kLabels + kFirst + R"({"name": "H1", "components": [{"type": "Money_kanchox", "voski": 1, "VoskiTxt": "H0/A"}]}]})",
         "Broken.json: object 'H1': behaviour 'Money_kanchox' field 'VoskiTxt': path 'H0/A' names no object"},
    };
    // A scene must already be running, or there would be nothing for a failed load to preserve.
    // Its one object serves as proof of that below.
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    // The cases share one world and run in sequence, so a refused load that left something behind
    // could disturb the cases after it.
    for (const Broken& c : cases) {
        // Adding a scene under the same name again replaces its text, which lets every case go by
        // "Broken" and every message start with "Broken.json".
        game().addScene("Broken", c.text);
        world().loadScene("Broken");
        game().frames(1);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the label then
        // tells which row failed, as the line number is the same for all of them.
        EXPECT_EQ(lastLogLine(), c.error) << c.what;
        EXPECT_EQ(world().currentScene(), "Running") << c.what;
        // The scene's name could survive while its objects were already gone, so an object of the
        // old scene is looked up as well.
        EXPECT_NE(game().find("Alive"), nullptr) << c.what;
    }
    // This name was not added at all, which is a different failure from a file that cannot be
    // read. Only the start of the message is fixed here; what follows it may change freely.
    world().loadScene("Nowhere");
    game().frames(1);
    EXPECT_THAT(lastLogLine(), ::testing::StartsWith("no scene named 'Nowhere'"));
}

// Components of one class whose keys come in the same order, in another order, fewer or more,
// each read into its own fields; references one after another that share a parent path, or not.
TEST_F(SceneFileTest, EachComponentOfAClassReadsItsOwnKeysWhateverTheirOrder) {
    // H0 and H1 give the same keys in the same order. H2 puts "type" second and reverses the
    // numbers, H3 gives fewer keys, and H4 gives four like H0 but with AdamandTxt in the last
    // place. H5 returns to the first form. The paths move from L/A to L/B under one parent, then
    // to M/A, where the same child name sits under another parent, and back to L.
    startWith("Shapes", R"({"objects": [
        {"name": "L", "children": [{"name": "A", "components": [{"type": "TextLabel", "text": "a"}]},
                                   {"name": "B", "components": [{"type": "TextLabel", "text": "b"}]}]},
        {"name": "M", "children": [{"name": "A", "components": [{"type": "TextLabel", "text": "ma"}]}]},
        {"name": "H0", "components": [{"type": "Money_kanchox", "voski": 1, "adamand": 2, "VoskiTxt": "L/A"}]},
        {"name": "H1", "components": [{"type": "Money_kanchox", "voski": 3, "adamand": 4, "VoskiTxt": "L/B"}]},
        {"name": "H2", "components": [{"adamand": 5, "type": "Money_kanchox", "VoskiTxt": "M/A", "voski": 6}]},
        {"name": "H3", "components": [{"type": "Money_kanchox", "voski": 7}]},
        {"name": "H4", "components": [{"type": "Money_kanchox", "voski": 8, "adamand": 9, "AdamandTxt": "L/B"}]},
        {"name": "H5", "components": [{"type": "Money_kanchox", "voski": 10, "adamand": 11, "VoskiTxt": "L/A"}]}]})");
    // One row for each H object. The two numbers stand in the order voski, adamand, which is not
    // the order in which H2 writes them.
    struct Expected {
        const char* object;
        std::int32_t voski, adamand;
        const char* voskiTxt;    // the label VoskiTxt names, or null
        const char* adamandTxt;  // the label AdamandTxt names, or null
    };
    // H3 does not mention "adamand", so 0 is expected there: a field left out keeps its default
    // and must not take the 4, 5 or 6 of the components before it.
    const Expected rows[] = {{"H0", 1, 2, "L/A", nullptr}, {"H1", 3, 4, "L/B", nullptr}, {"H2", 6, 5, "M/A", nullptr},
                             {"H3", 7, 0, nullptr, nullptr}, {"H4", 8, 9, nullptr, "L/B"}, {"H5", 10, 11, "L/A", nullptr}};
    // A null path gives a null pointer, which is also what getIfAlive returns for a handle that
    // was not set, so rows with and without a label go through the same comparison.
    auto label = [&](const char* path) { return path ? game().object(path).findComponent<platform::TextLabel>() : nullptr; };
    for (const Expected& row : rows) {
        const auto& display = behaviour<game::Money_kanchox>(row.object);
        EXPECT_EQ(display.voski, row.voski) << row.object;
        EXPECT_EQ(display.adamand, row.adamand) << row.object;
        EXPECT_EQ(display.VoskiTxt.getIfAlive(), label(row.voskiTxt)) << row.object;
        EXPECT_EQ(display.AdamandTxt.getIfAlive(), label(row.adamandTxt)) << row.object;
    }
}

// A scene of one chain of objects named "a", each the only child of the one before.
std::string chainScene(int levels) {
    std::string text = R"({"objects": [)";
    // Opens one object and its list of children per level, which adds two levels of JSON nesting
    // for each object. The depth arithmetic in the tests below relies on that.
    for (int i = 0; i < levels; ++i) text += R"({"name": "a", "children": [)";
    // Closes what the loop above opened, so both must run the same number of times. The innermost
    // object ends up with an empty list: two levels give an "a" whose list holds one "a" with no
    // children.
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
}

// The path of the last object in chainScene(levels): 3 gives "a/a/a". The first name is there from
// the start, so the loop adds one fewer than the level count, and levels must be at least 1 for
// the two to agree.
std::string chainPath(int levels) {
    std::string path = "a";
    for (int i = 1; i < levels; ++i) path += "/a";
    return path;
}

// Like Broken, but the message is assembled at run time from computed columns and repeated
// characters, so the row has to own it as a string.
struct Generated {
    std::string what;
    std::string text;
    std::string error;
};

TEST_F(SceneFileTest, DeepOrHugeFilesAreRefusedWithABoundedMessageAndTheSceneKeepsRunning) {
    // Stops exactly where the value of "tag" begins. Three brackets are open at that point: the
    // file's object, the list and object A. Each case appends a value and then "}]}" to close
    // them.
    const std::string tagged = R"({"objects": [{"name": "A", "tag": )";
    // Must stay identical to the text chainScene writes per level, because its length is used to
    // work out a column below. Nothing else ties the two together.
    const std::string unit = R"({"name": "a", "children": [)";
    std::string zeros = "[0";
    for (int i = 1; i < 100000; ++i) zeros += ",0";
    zeros += "]";
    // Quoted values and names are cut to 37 characters plus "...", so for the list holding a long
    // text the count is the bracket, the quote and 35 letters. The column of the control character
    // is the prefix, one quote, 100,000 letters and then the character itself, hence + 100002. A
    // chain of 257 objects reaches only 516 levels of nesting, within the 520, so it meets the
    // separate limit on objects, and the 256th object is named.
    const Generated cases[] = {
        // The 521st bracket is the 518th of the tag's, after the three that hold the object.
        {"a tag of 100,000 nested lists", tagged + std::string(100000, '[') + std::string(100000, ']') + "}]}",
         "Broken.json: values nest deeper than 520 levels at line 1, column " + std::to_string(tagged.size() + 518) +
             " (objects nest at most 256 deep)"},
        // Object k opens at depth 2k + 1: the 260th object's bracket is the 521st.
        {"children nested 20,000 deep", chainScene(20000),
         "Broken.json: values nest deeper than 520 levels at line 1, column " + std::to_string(13 + 259 * unit.size() + 1) +
             " (objects nest at most 256 deep)"},
        {"children nested 257 deep", chainScene(257), "Broken.json: object '" + chainPath(256) + "': objects nest deeper than 256 levels"},
        {"a tag of 500 nested lists", tagged + std::string(500, '[') + std::string(500, ']') + "}]}",
         "Broken.json: object 'A': 'tag': expected a text, got " + std::string(37, '[') + "..."},
        // With the three that hold the object, 517 lists nest 520 deep, the most a file may.
        {"a tag of 517 nested lists", tagged + std::string(517, '[') + std::string(517, ']') + "}]}",
         "Broken.json: object 'A': 'tag': expected a text, got " + std::string(37, '[') + "..."},
        {"a tag of 518 nested lists", tagged + std::string(518, '[') + std::string(518, ']') + "}]}",
         "Broken.json: values nest deeper than 520 levels at line 1, column " + std::to_string(tagged.size() + 518) +
             " (objects nest at most 256 deep)"},
        {"a tag of 100,000 numbers", tagged + zeros + "}]}",
         "Broken.json: object 'A': 'tag': expected a text, got " + zeros.substr(0, 37) + "..."},
        {"an object name and a key of 100,000 characters",
         R"({"objects": [{"name": ")" + std::string(100000, 'n') + R"(", ")" + std::string(100000, 'k') + R"(": 1}]})",
         "Broken.json: object '" + std::string(37, 'n') + "...': unknown key '" + std::string(37, 'k') + "...'"},
        {"a control character after 100,000 characters of a text", tagged + "\"" + std::string(100000, 'x') + "\x01\"}]}",
         "Broken.json: malformed JSON at line 1, column " + std::to_string(tagged.size() + 100002) +
             ": syntax error while parsing value - invalid string: control character U+0001 (SOH) must be escaped to \\u0001; "
             "last read: '\"" + std::string(36, 'x') + "...'"},
        {"a tag of 100,000 characters", tagged + "[\"" + std::string(100000, 'x') + "\"]}]}",
         "Broken.json: object 'A': 'tag': expected a text, got [\"" + std::string(35, 'x') + "..."},
    };
    // The same procedure as for the small broken files: one running scene, then each bad file
    // loaded over it.
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    for (const Generated& c : cases) {
        game().addScene("Broken", c.text);
        world().loadScene("Broken");
        game().frames(1);
        // The full comparison also proves that the message is bounded: an input of 100,000
        // characters must not be echoed into the log.
        EXPECT_EQ(lastLogLine(), c.error) << c.what;
        EXPECT_EQ(world().currentScene(), "Running") << c.what;
        EXPECT_NE(game().find("Alive"), nullptr) << c.what;
    }
}

// The accepting side of the limit, next to the refusal of 257 levels above. Using the loader's
// constant makes this test follow a changed limit, while the expected messages above spell out 256
// and 520 and would need editing.
TEST_F(SceneFileTest, ObjectsNestedToTheLimitLoadAndAreFoundByPath) {
    startWith("Deep", chainScene(engine::SceneLoader::kMaxDepth));
    const platform::SceneObject* deepest = game().find(chainPath(engine::SceneLoader::kMaxDepth));
    // Ends the test if the path finds nothing, because the lines below dereference the pointer.
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->activeInHierarchy());
    // With no children left, the object found is the end of the chain, so no level beyond the path
    // was built.
    EXPECT_TRUE(deepest->children().empty());
}

// Scripts can nest objects far deeper than a file may; each walk down a hierarchy must hold.
TEST_F(SceneFileTest, AHierarchyAHundredThousandDeepIsHiddenShownCopiedAndDestroyed) {
    // The count includes Top itself, so the loop below adds 99,999 links, and checks against
    // kLevels cover Top as well.
    constexpr int kLevels = 100000;
    // Link stays outside the chain as the pattern that is copied. Its sound source plays on
    // waking, which later makes hiding and showing visible at the very bottom.
    startWith("Chain", R"({"objects": [{"name": "Top"}, {"name": "Link", "components": [{"type": "SoundSource", "playOnWake": true}]}]})");
    platform::SceneObject& top = game().object("Top");
    const platform::SceneObject& link = game().object("Link");
    platform::SceneObject* deepest = &top;
    for (int i = 1; i < kLevels; ++i) {
        platform::SceneObject* added = world().spawn(link, {}, platform::identityRotation()).getIfAlive();
        // Each new link is hung under the previous one, so the chain grows by one level per step
        // and the object just added becomes the next parent.
        world().setParent(*added, deepest, false);
        deepest = added;
    }
    // Later counts are taken relative to this one, so that Link, which is in the world but not in
    // the chain, does not have to be counted separately.
    const std::size_t chain = world().objectCount();
    EXPECT_TRUE(deepest->activeInHierarchy());
    // The world pose and the path of the deepest object are worked out without recursion.
    top.setPosition({1.0f, 2.0f, 3.0f});
    // The links were spawned at the origin without rotation, so the deepest one sits exactly where
    // Top does, and moving Top alone moves it.
    EXPECT_EQ(deepest->position(), platform::Vec3(1.0f, 2.0f, 3.0f));
    deepest->setPosition({4.0f, 5.0f, 6.0f});
    // Setting a world position has to be converted into the parent's space: the parent is at (1,
    // 2, 3), so (4, 5, 6) leaves an offset of (3, 3, 3).
    EXPECT_EQ(deepest->localPosition(), platform::Vec3(3.0f, 3.0f, 3.0f));
    const std::string path = deepest->path();
    // rfind with a start position of 0 can match only at the very beginning, which makes this a
    // "starts with" check that does not search the long path.
    EXPECT_EQ(path.rfind("Top/Link(Clone)/", 0), 0u);
    // There is one name per level and a slash between neighbours, so 100,000 levels give 99,999
    // slashes.
    EXPECT_EQ(std::count(path.begin(), path.end(), '/'), kLevels - 1);
    top.setActive(false);
    EXPECT_FALSE(deepest->activeInHierarchy());
    // Only Top was switched off, yet the effect must reach the last link: it counts as hidden and
    // its sound stops.
    EXPECT_FALSE(deepest->findComponent<platform::SoundSource>()->isPlaying());
    top.setActive(true);
    EXPECT_TRUE(deepest->activeInHierarchy());
    // Showing the chain again wakes the link once more, and "playOnWake" starts its sound a second
    // time.
    EXPECT_TRUE(deepest->findComponent<platform::SoundSource>()->isPlaying());

    // Copies the whole chain in one call, with every object below Top, which is where a copy that
    // recursed once per level could exhaust the stack.
    platform::SceneObject* copy = world().spawn(top, {}, platform::identityRotation()).getIfAlive();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(world().objectCount(), chain + static_cast<std::size_t>(kLevels));
    const platform::SceneObject* copiedDeepest = copy;
    // Starts at 1 to count the copied Top. Each object has a single child, so following the first
    // child visits the whole copy, in a loop for the same reason of depth.
    int depth = 1;
    while (!copiedDeepest->children().empty()) {
        copiedDeepest = copiedDeepest->children().front();
        ++depth;
    }
    EXPECT_EQ(depth, kLevels);
    EXPECT_TRUE(copiedDeepest->activeInHierarchy());

    world().destroy(*copy, 0.0f);
    world().destroy(top, 0.0f);
    // The objects are counted only after a frame has run, which gives both destroyed trees time to
    // go.
    game().frames(1);
    // The copy's 100,000 objects and the original chain's 100,000 are gone. Since the starting
    // count included the original but not the copy, what remains is that count less one chain,
    // with Link still in it.
    EXPECT_EQ(world().objectCount(), chain - static_cast<std::size_t>(kLevels));
    EXPECT_EQ(game().find("Top"), nullptr);
}

// Guards the scene files that ship with the game against changes in the loader or the behaviours.
// The directory is read at run time, so a new .json file is covered without touching this test.
// Its entries come in no specified order, so no scene may depend on the one started before it.
TEST_F(SceneFileTest, EveryShippedSceneLoads) {
    for (const auto& entry : std::filesystem::directory_iterator(CITYLINE_SCENES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        // The scene's name is the file name without its extension, and it is also printed on
        // failure, because one test covers the whole directory.
        const std::string name = entry.path().stem().string();
        EXPECT_TRUE(game().start(name)) << name << ": " << lastLogLine();
        // A scene can load and still log an error once its objects run, so two frames pass before
        // the error count is checked.
        game().frames(2);
        EXPECT_EQ(world().engineLog().errorCount(), 0u) << name << ": " << lastLogLine();
    }
}

// A key of a letter and a number, "k104" (built by appending: GCC 12 warns wrongly of `"k" + text`).
std::string letterKey(char letter, int number) {
    // This constructor makes a string of one copy of the letter; the number is appended to it.
    std::string key(1, letter);
    key += std::to_string(number);
    return key;
}

// Every member of objects of 0 to 40 members is found by its key, wherever it sorts, and keys that
// sort before, between and after the members are not; the file's order is not the key order.
TEST(JsonTreeTest, EveryKeyOfEveryObjectIsFoundAndNoOtherIs) {
    // Every size from the empty object to 40 members is tried, so lookup is checked on both short
    // and long objects, whichever way the reader handles each.
    for (int count = 0; count <= 40; ++count) {
        // In the file: the odd members from the last down, then the even ones from the first up.
        std::vector<int> order;
        // Mixes the file order so that it differs from the key order once there are two members.
        // With five members the odd ones go in as 3, 1 and the even ones as 0, 2, 4.
        for (int member = count - 1; member >= 0; --member) {
            if (member % 2 == 1) order.push_back(member);
        }
        for (int member = 0; member < count; member += 2) order.push_back(member);
        std::string text = "{";
        for (const int member : order) {
            // The text holds only the opening brace before the first member, so a length above 1
            // means that a comma is due.
            if (text.size() > 1) text += ", ";
            text += '"';
            // Steps of two leave an unused number between neighbouring keys for the search for
            // absent keys below: members 0, 1 and 2 become k100, k102 and k104.
            text += letterKey('k', 100 + 2 * member);
            text += "\": ";
            // The value is the member's own number, so a lookup that lands on a neighbour returns
            // a wrong value and is noticed.
            text += std::to_string(member);
        }
        text += "}";
        engine::JsonTree tree(8);
        ASSERT_TRUE(tree.read(text)) << text;
        const engine::JsonValue object = tree.root();
        ASSERT_EQ(object.size(), static_cast<std::size_t>(count));
        for (int member = 0; member < count; ++member) {
            const std::string key = letterKey('k', 100 + 2 * member);
            const auto found = object.find(key);
            // The iterator is dereferenced next, so the test must stop here if it is the end.
            ASSERT_NE(found, object.end()) << "member " << member << " of " << count;
            EXPECT_EQ(found.key(), key);
            EXPECT_EQ(found->integer(), member) << "member " << member << " of " << count;
            EXPECT_TRUE(object.contains(key));
            // The lookup by brackets is checked along with find and contains, so that the three
            // agree on every member.
            EXPECT_EQ(object[key].integer(), member);
        }
        // There is one more absent key than there are members. With three members these are k99,
        // k101, k103 and k105; with none, only k99 is looked up in an empty object.
        for (int gap = 0; gap <= count; ++gap) {
            const std::string absent = letterKey('k', 99 + 2 * gap);
            EXPECT_EQ(object.find(absent), object.end()) << absent << " in " << count;
            // Asking for an absent key by brackets yields a null value instead of failing, so
            // callers can test the result without calling contains first.
            EXPECT_TRUE(object[absent].is_null());
        }
    }
}

// A component's "type" is found wherever it sorts among up to 40 keys: the error is the unknown
// field that sorts first, never a missing "type".
TEST_F(SceneFileTest, AComponentsTypeIsFoundAmongAnyNumberOfKeysWhereverItSorts) {
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    for (int count = 0; count <= 40; ++count) {
        // For each size, "type" takes every possible place in the sorted order. The max keeps one
        // round for a count of 0, where there is no "type" and no place for it, and the loop would
        // otherwise be skipped.
        for (int position = 0; position < std::max(count, 1); ++position) {
            std::string members;
            // Puts a comma before every member but the first, so the keys and "type" can be added
            // in any combination, including none.
            auto add = [&](const std::string& member) {
                if (!members.empty()) members += ", ";
                members += member;
            };
            // `position` keys sort before "type" ("a.."), the rest after it ("z..").
            for (int i = 0; i < count - 1; ++i) {
                std::string member = "\"";
                // Numbers run from 10 to at most 48, so they have two digits and sort in counting
                // order. With a position of 2 and four keys in all, the others are a10, a11 and
                // z12, and "type" sorts third.
                member += letterKey(i < position ? 'a' : 'z', 10 + i);
                member += "\": 1";
                add(member);
            }
            // "type" is written last in the file whatever its sorted place is, so finding it
            // cannot depend on it coming first.
            if (count > 0) add(R"("type": "Money_kanchox")");
            game().addScene("Keys", R"({"objects": [{"name": "HUD", "components": [{)" + members + "}]}]}");
            world().loadScene("Keys");
            game().frames(1);
            // The behaviour has none of the added fields, so the refusal names the one that sorts
            // first. At position 0 every other key starts with z and that is z10; otherwise a10
            // exists. A lone "type" is a complete component and gives no error, marked by the
            // empty string.
            const std::string expected = count == 0        ? "Keys.json: object 'HUD': each component needs a \"type\""
                                         : count == 1      ? ""
                                         : position == 0   ? "Keys.json: object 'HUD': behaviour 'Money_kanchox' has no field 'z10'"
                                                           : "Keys.json: object 'HUD': behaviour 'Money_kanchox' has no field 'a10'";
            if (expected.empty()) {
                EXPECT_EQ(world().currentScene(), "Keys") << lastLogLine();
                // The successful load has replaced the running scene, so "Running" is started
                // again before the next broken file is tried.
                startWith("Running", R"({"objects": [{"name": "Alive"}]})");
            } else {
                // The two numbers identify the combination, as hundreds of them pass through this
                // one line.
                EXPECT_EQ(lastLogLine(), expected) << count << " keys, type at " << position;
            }
        }
    }
}

}  // namespace
