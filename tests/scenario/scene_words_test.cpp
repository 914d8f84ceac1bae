// The words that change what is in the world and the ones that read it more loosely: scene loads
// (replacing and additive) and unloads, copies of objects, tags, values nobody should compute
// (nan and the infinities), text and log lines matched by pattern, and a key absent from the save.

#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// Both kinds of load wait for the next frame: right after `load` the current scene is still Lab.
// An additive load leaves Lab current and puts Bonus beside it, where `Bonus:Finish` names an
// object inside it, while a plain load makes MainMenu the current scene.
TEST_F(RunnerTest, ScenesLoadAsTheGameAsksForThem) {
    const Result result = run(R"(
        start
        load Bonus additive
        expect scene == Lab
        frames 1
        expect loaded Bonus
        expect scene == Lab
        expect exists Bonus:Finish
        unload Bonus
        frames 1
        expect loaded Lab
        wait-until scene == Lab max 0.1
        load MainMenu
        expect scene == Lab
        frames 1
        expect scene == MainMenu
    )");
    // The error text is compared as well as the status, so a failing script shows the line that
    // stopped it and not just a number.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A copy takes over the state its source has at that moment, so the count of 7 set on Probe is
// found on Probe(Clone), while Probe.sign holds the copy's own name. Three numbers after the path
// place the copy, and the source stays where it was: Crate is still at 10 0 0 after its copy went
// to 1 2 3. Mould/Part is hidden in the template yet visible in the copy, and the template stays
// hidden.
TEST_F(RunnerTest, SpawnCopiesAnObjectOrATemplateWhereTheScriptSaysAndTagSetsItsTag) {
    const Result result = run(R"(
        start
        set Probe Probe.count 7
        spawn Probe
        expect exists Probe(Clone)
        expect field Probe(Clone) Probe.count == 7
        expect field Probe(Clone) Probe.sign == Probe(Clone)
        spawn Crate 1 2 3
        expect position Crate(Clone) == 1 2 3
        expect hidden Mould/Part
        spawn Mould
        expect visible Mould(Clone)/Part
        expect hidden Mould/Part
        expect position Crate == 10 0 0
        tag Crate Coin
        print Crate
    )", true);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("made Probe(Clone)"));
    // The old tag is reported as it is replaced; the line printed for Crate then shows the new
    // one.
    EXPECT_THAT(result.out, HasSubstr("was Untagged"));
    EXPECT_THAT(result.out, HasSubstr("Crate in Lab: visible, tag Coin"));
}

// In C++ nan is unequal to everything, itself included, but a script's `== nan` holds when the
// value is nan. The spellings inf and infinity are read as the same value, the sign counts in the
// comparison, and Probe.aim shows that these values work inside a triple as well.
TEST_F(RunnerTest, NanAndInfinitiesAreValuesThatCompareAsThemselves) {
    const Result result = run(R"(
        start
        set Probe Probe.speed nan
        expect field Probe Probe.speed == nan
        expect field Probe Probe.speed != 1
        call Probe Probe.scale 2
        expect field Probe Probe.speed == nan
        set Probe Probe.speed inf
        expect field Probe Probe.speed == inf
        expect field Probe Probe.speed == infinity
        expect field Probe Probe.speed > 1000000
        expect field Probe Probe.speed != -inf
        set Probe Probe.aim -infinity 0 nan
        expect field Probe Probe.aim == -inf 0 nan
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The key money is absent at the start, and a frame after `give money 1250` the save holds 1250.
// The raw string passes both backslashes of the second pattern on to the script, whose quoted
// words turn them into one, so the pattern asks for a 1 and three digits and covers the whole of
// 1250.
TEST_F(RunnerTest, PatternsMatchWholeTextsAndAbsentKeysAreChecked) {
    const Result result = run(R"(
        start
        expect saved money absent
        give money 1250
        frames 1
        expect text Canvas/HUD/Coins matches "[0-9]+"
        expect text Canvas/HUD/Coins matches "1\\d{3}"
        call Probe Probe.say "Loaded 3 of 7 parts"
        expect log matches "Loaded [0-9]+ of 7 parts"
        expect saved money == 1250
        expect saved nickname absent
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// An expectation that does not hold gives status 1, and so does unloading a scene that is not
// loaded. Malformed words and names that lead to no object or scene give 2.
TEST_F(RunnerTest, TheNewWordsSayWhatWasExpected) {
    const struct {
        const char* what;
        const char* script;
        int status;
        // The start of the first error line, not always all of it: for a malformed pattern the
        // text after the last colon is left open.
        const char* message;
    } cases[] = {
        {"load of a scene that is not there", "start\nload Nowhere\n", 2,
         "t.scn:2: expected a scene that can be loaded, got 'Nowhere': no " CITYLINE_SCENES_DIR "/Nowhere.json"},
        {"load with a path", "start\nload Bonus:Finish\n", 2, "t.scn:2: expected a scene name, got 'Bonus:Finish'"},
        {"load with a wrong mode", "start\nload Bonus beside\n", 2, "t.scn:2: expected additive, got 'beside'"},
        {"load with nothing", "start\nload\n", 2, "t.scn:2: expected a scene name and at most 'additive'"},
        {"unload of a scene not loaded", "start\nunload Bonus\n", 1, "t.scn:2: expected a loaded scene to unload, got 'Bonus' not loaded"},
        {"unload of the current scene", "start\nunload Lab\n", 2, "t.scn:2: expected an additive scene to unload, got 'Lab', the current scene"},
        {"spawn of nothing", "start\nspawn Ghost\n", 2, "t.scn:2: expected an object at 'Ghost', got nothing"},
        {"spawn with half a position", "start\nspawn Crate 1 2\n", 2, "t.scn:2: expected a position X Y Z after the path"},
        {"spawn at a position that is no number", "start\nspawn Crate 1 2 x\n", 2, "t.scn:2: expected three numbers X Y Z, got 'x'"},
        {"tag without a tag", "start\ntag Crate\n", 2, "t.scn:2: expected a path and a tag"},
        {"tag of an empty name", "start\ntag Crate \"\"\n", 2, "t.scn:2: expected a tag, got \"\""},
        {"tag of nothing", "start\ntag Ghost Coin\n", 2, "t.scn:2: expected an object at 'Ghost', got nothing"},
        {"nan for an integer", "start\nset Probe Probe.count nan\n", 2, "t.scn:2: expected an integer, got 'nan' for Probe.count"},
        {"a misspelt infinity", "start\nset Probe Probe.speed infinite\n", 2, "t.scn:2: expected a number, got 'infinite' for Probe.speed"},
        {"nan as a duration", "start\nwait nan\n", 2, "t.scn:2: expected a duration in seconds (zero or more), got 'nan'"},
        {"nan that is not", "start\nexpect field Probe Probe.speed == nan\n", 1, "t.scn:2: expected field Probe Probe.speed == nan, got 1.5"},
        {"a malformed pattern", "start\nexpect text Probe matches \"[0-9\"\n", 2, "t.scn:2: expected a pattern (a regular expression), got \"[0-9\": "},
        {"a pattern that does not match", "start\nexpect text Probe matches \"h\"\n", 1, "t.scn:2: expected text Probe matches \"h\", got \"hi\""},
        {"a log pattern that does not match", "start\nexpect log matches \"x.*\"\n", 1, "t.scn:2: expected log matches \"x.*\", got no such line"},
        {"saved absent that is not", "start\nframes 1\nexpect saved money absent\n", 1, "t.scn:3: expected saved money absent, got 0"},
        {"saved with a key alone", "start\nexpect saved money gone\n", 2, "t.scn:2: expected a key and absent, or a key, an OP and a value"},
    };
    for (const auto& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, c.status) << c.what;
        // A failed check does not end the loop, so the row's own description is added to tell
        // which one it was.
        EXPECT_THAT(result.firstError(), ::testing::StartsWith(c.message)) << c.what;
    }
}

}  // namespace
