// The scenario runner: broken scripts stop with status 2 and the line that is wrong, failed
// expectations with status 1 and what was expected and found, passing runs with 0; every command
// and condition does what the language says, and a scenario replays the same log for the same seed.

#include <map>

#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// Status 2 covers two kinds of mistake. Malformed lines are found while the script is parsed,
// before there is a run, which is why `expect monee == 5` complains of the condition and not of
// the absent `start`. Others show when the line is reached, such as a path that names nothing or a
// component the object lacks. The whole first line is compared, so the wording of a message is
// part of what is tested.
TEST_F(RunnerTest, AScriptThatCannotRunExitsTwoNamingTheLineAndWhatWasExpected) {
    // Script lines count from 1. A bare word is echoed in single quotes and a quoted one in double
    // quotes, so fram comes back as 'fram' but "start" keeps its own marks. The number rows sit
    // just past a limit: 18446744073709551616 is one more than the largest 64-bit seed, 3000000000
    // is above the 32-bit maximum of 2147483647, and 1001 is one over the highest frame rate. In
    // `1O` the second character is the letter O, so the word is no number.
    const Case cases[] = {
        {"unknown command", "start\nfram 10\n", "t.scn:2: expected a command, got 'fram' (did you mean `frames`?)"},
        {"a quoted command", "\"start\"\n", "t.scn:1: expected a command, got \"start\""},
        {"a path that names nothing", "start\nframes 1\nshow Canvas/Nope\n", "t.scn:3: expected an object at 'Canvas/Nope', got nothing"},
        {"a path that names nothing, in a condition", "start\nexpect visible Ghost\n", "t.scn:2: expected an object at 'Ghost', got nothing"},
        {"malformed number", "start\nframes 1O\n", "t.scn:2: expected a number of frames (zero or more), got '1O'"},
        {"negative duration", "start\nwait -1\n", "t.scn:2: expected a duration in seconds (zero or more), got '-1'"},
        {"number with a unit", "start\nwait 2s\n", "t.scn:2: expected a duration in seconds (zero or more), got '2s'"},
        {"unterminated quote", "start\nexpect text Probe == \"hi\n", "t.scn:2: expected a closing quote"},
        {"condition missing its operand", "start\nexpect money ==\n", "t.scn:2: expected an OP and a number"},
        {"log order of one text", "start\nexpect log order a\n", "t.scn:2: expected log order and two or more texts"},
        {"condition missing everything", "start\nexpect\n", "t.scn:2: expected a condition"},
        {"text condition missing its text", "start\nexpect text Probe ==\n", "t.scn:2: expected a path, an OP and a text (or a path, matches and a pattern)"},
        {"bad OP", "start\nexpect money => 5\n", "t.scn:2: expected an OP (==, !=, <, <=, >, >=), got '=>'"},
        {"ordered OP on a position", "start\nexpect position Probe < 1 2 3\n", "t.scn:2: expected == or !=, got '<'"},
        {"unknown condition", "expect monee == 5\n", "t.scn:1: expected a condition, got 'monee'"},
        {"a frame rate out of range", "fps 1001\n", "t.scn:1: expected a frame rate from 1 to 1000, got '1001'"},
        {"a negative seed", "seed -1\n", "t.scn:1: expected a seed (a whole number from 0 to 18446744073709551615), got '-1'"},
        {"a seed beyond 64 bits", "seed 18446744073709551616\n",
         "t.scn:1: expected a seed (a whole number from 0 to 18446744073709551615), got '18446744073709551616'"},
        {"extra words", "start\nframes 1 2\n", "t.scn:2: expected nothing more after a number of frames, got '2'"},
        {"unknown behaviour class", "start\ncall Probe Prob.bump\n", "t.scn:2: expected a behaviour class, got 'Prob'"},
        {"no TYPE.OP", "start\ncall Probe bump\n", "t.scn:2: expected TYPE.OP (a behaviour class and its OP), got 'bump'"},
        {"unknown operation", "start\ncall Probe Probe.jump\n", "t.scn:2: expected an operation of Probe, got 'jump'"},
        {"argument of the wrong kind", "start\ncall Probe Probe.add five\n", "t.scn:2: expected an integer, got 'five' for the argument of Probe.add"},
        {"missing argument", "start\ncall Probe Probe.add\n", "t.scn:2: expected an integer for the argument of Probe.add"},
        {"argument to an operation that takes none", "start\ncall Probe Probe.bump 3\n",
         "t.scn:2: expected nothing after Probe.bump (it takes no argument), got '3'"},
        {"unknown field", "start\nset Probe Probe.cont 3\n", "t.scn:2: expected a field of Probe, got 'cont'"},
        {"bool field", "start\nset Probe Probe.watchInput yes\n", "t.scn:2: expected true or false, got 'yes' for Probe.watchInput"},
        {"integer out of range", "start\nset Probe Probe.count 3000000000\n",
         "t.scn:2: expected an integer that fits 32 bits, got '3000000000' for Probe.count"},
        {"vector field with two numbers", "start\nset Probe Probe.aim 1 2\n", "t.scn:2: expected three numbers X Y Z for Probe.aim"},
        {"object reference with no value", "start\nset Probe Probe.buddy\n", "t.scn:2: expected a path or none for Probe.buddy"},
        {"component reference with no value", "start\nset Probe Probe.sign\n",
         "t.scn:2: expected a path to an object with a TextLabel, or none for Probe.sign"},
        {"a reference to an object without the component", "start\nset Probe Probe.sign Crate\n",
         "t.scn:2: expected a TextLabel on 'Crate', got none there"},
        {"a reference whose kind is not the one on the object", "start\nset Probe Probe.sign Probe#Button\n",
         "t.scn:2: expected a Button on 'Probe' for a TextLabel, got TextLabel"},
        {"behaviour missing from the object", "start\ncall Crate Probe.bump\n", "t.scn:2: expected a Probe on 'Crate', got no components"},
        {"component missing from the object", "start\nexpect text Crate == \"x\"\n",
         "t.scn:2: expected a TextLabel on 'Crate', got no components"},
        {"not a button", "start\npress Probe\n", "t.scn:2: expected a Button on 'Probe', got Probe, TextLabel"},
        {"an argument no handler takes", "start\npress Bumper 3\n",
         "t.scn:2: expected a handler that takes an argument on the Button of 'Bumper', got none"},
        {"an argument of the wrong kind for the handler", "start\npress Button x\n", "t.scn:2: expected an integer, got 'x' for add"},
        {"unknown key", "start\nkey tap Shift\n", "t.scn:2: expected a key name (w, a, s, d, Space, LeftShift, Escape, ...), got 'Shift'"},
        {"unknown key action", "start\nkey press w\n", "t.scn:2: expected down, up or tap, got 'press'"},
        {"a wallet field that is not one", "start\ngive coins 5\n", "t.scn:2: expected a wallet field (money, diamond, car1 ... car4), got 'coins'"},
        {"a command before any run", "frames 1\n", "t.scn:1: expected a run going: `start` comes first"},
        {"a condition before any run", "expect money == 0\n", "t.scn:1: expected a run going: `start` comes first"},
        {"a command after kill", "start\nkill\nexpect money == 0\n", "t.scn:3: expected a run going: `start` comes first"},
        {"a collider that does not exist yet", "start\nenter Player Crate\n", "t.scn:2: expected a collider on 'Crate': 'Crate' has no collider"},
        {"clock with a malformed duration", "clock advance soon\n",
         "t.scn:1: expected a duration (seconds, or a number with s, m, h or d: 90, 90m, 1.5h, 1d) from 0 to 36525d, got 'soon'"},
        {"url without opened", "expect url \"https://example.com\"\n", "t.scn:1: expected opened, got \"https://example.com\""},
        {"state of an object with neither player", "start\nexpect state Crate == open\n",
         "t.scn:2: expected a ClipPlayer or Animator on 'Crate', got no components"},
        {"plays of an object with no player", "start\nexpect plays Crate == 0\n",
         "t.scn:2: expected a sound source, clip player, particle effect or animator on 'Crate', got no components"},
        {"clip-time of an object without a clip player", "start\nexpect clip-time Crate open == 0\n",
         "t.scn:2: expected a ClipPlayer on 'Crate', got no components"},
        {"clip-time of a clip the player lacks", "start\nadd Crate ClipPlayer clip open\nexpect clip-time Crate shut == 0\n",
         "t.scn:3: the ClipPlayer on 'Crate' has no clip 'shut'"},
        {"clip-time with no time", "start\nexpect clip-time Crate open ==\n", "t.scn:2: expected a path, a clip name, an OP and a number of seconds"},
        {"clip-time with a word for a time", "start\nexpect clip-time Crate open == soon\n", "t.scn:2: expected a number of seconds, got 'soon'"},
    };
    // A row gets a run of its own, so no scene state passes from one to the next. EXPECT lets the
    // loop go on after a mismatch, and `what` tells which row it was.
    for (const Case& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, 2) << c.what;
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
    // Kept out of the table because its message contains the scenes directory, which comes from a
    // macro and has to be joined in at run time.
    const Result noScene = run("start Nowhere\n");
    EXPECT_EQ(noScene.status, 2);
    // The std::string at the front makes each + join text; two plain literals cannot be added.
    EXPECT_EQ(noScene.firstError(), std::string("t.scn:1: expected a scene that loads, got: no scene named 'Nowhere' (") +
                                        CITYLINE_SCENES_DIR + "/Nowhere.json cannot be read: no such file)");
}

TEST_F(RunnerTest, EveryMalformedLineIsReportedAndNothingRuns) {
    const Result result = run("start\nsay \"this would print\"\nframes x\nexpect money >< 1\ngive money 5\n", true);
    EXPECT_EQ(result.status, 2);
    // The full stream is compared, not just its first line, to show that parsing goes on after the
    // first mistake and that nothing else is added.
    EXPECT_EQ(result.err,
              "t.scn:3: expected a number of frames (zero or more), got 'x'\n"
              "t.scn:4: expected an OP (==, !=, <, <=, >, >=), got '><'\n");
    // Narration is on, so even the "playing t.scn" heading would show here if the run had begun.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.log, "");
}

// Status 1 means that the script was sound but the game did not do what it claimed. The border is
// narrow: `expect visible Ghost` is a broken script with status 2, while `wait-until visible
// Ghost` fails with status 1, since the object might still have come. Likewise `press` on an
// object without a Button gives 2, and on a hidden Button 1.
TEST_F(RunnerTest, AFailedExpectationExitsOneWithWhatWasExpectedAndWhatWasFound) {
    const Case cases[] = {
        {"wallet", "start\ngive money 3\nexpect money == 5\n", "t.scn:3: expected money == 5, got 3"},
        {"label", "start\nexpect text Probe == \"bye\"\n", "t.scn:2: expected text Probe == \"bye\", got \"hi\""},
        {"visible", "start\nhide Probe\nexpect visible Probe\n", "t.scn:3: expected visible Probe, got hidden"},
        {"hidden", "start\nexpect hidden Probe\n", "t.scn:2: expected hidden Probe, got visible"},
        {"exists", "start\nexpect exists Ghost\n", "t.scn:2: expected exists Ghost, got it is gone"},
        {"gone", "start\nexpect gone Probe\n", "t.scn:2: expected gone Probe, got it exists"},
        {"integer field", "start\ncall Probe Probe.add 4\nexpect field Probe Probe.count > 4\n",
         "t.scn:3: expected field Probe Probe.count > 4, got 4"},
        {"float field", "start\nexpect field Probe Probe.speed == 2\n", "t.scn:2: expected field Probe Probe.speed == 2, got 1.5"},
        {"text field", "start\nexpect field Probe Probe.name == busy\n", "t.scn:2: expected field Probe Probe.name == busy, got \"idle\""},
        {"reference field", "start\nexpect field Probe Probe.buddy == Crate\n", "t.scn:2: expected field Probe Probe.buddy == Crate, got none"},
        {"list field", "start\nexpect field Probe Probe.marks == 1 2\n", "t.scn:2: expected field Probe Probe.marks == 1 2, got []"},
        {"saved before the first save", "start\nexpect saved money == 0\n", "t.scn:2: expected saved money == 0, got nothing saved under 'money'"},
        {"saved number against a text", "start\nframes 1\nexpect saved money == zero\n",
         "t.scn:3: expected saved money == zero, got 0 (a number, not a text)"},
        {"setting as text", "start\nexpect setting name == \"Ann\"\n", "t.scn:2: expected setting name == \"Ann\", got \"\""},
        {"setting as number", "start\ngive money 7\nframes 1\nexpect setting money < 7\n", "t.scn:4: expected setting money < 7, got 7"},
        {"log has", "start\nexpect log has \"nothing like this\"\n", "t.scn:2: expected log has \"nothing like this\", got no such line"},
        {"log lacks", "start\ncall Probe Probe.say hello\nexpect log lacks hello\n", "t.scn:3: expected log lacks hello, got 1 such lines"},
        {"log count", "start\ncall Probe Probe.say hello\ncall Probe Probe.say hello\nexpect log count hello == 1\n",
         "t.scn:4: expected log count hello == 1, got 2"},
        {"log order", "start\ncall Probe Probe.say b\ncall Probe Probe.say a\nexpect log order a b\n",
         "t.scn:4: expected log order a b, got no line \"b\" after \"a\""},
        {"error has", "start\nexpect error has boom\n", "t.scn:2: expected error has boom, got no error line containing it"},
        {"position", "start\nmove Probe 1 2 3.5\nexpect position Probe == 1 2 3\n", "t.scn:3: expected position Probe == 1 2 3, got 1 2 3.5"},
        {"rotation", "start\nexpect rotation Probe == 0 10 0\n", "t.scn:2: expected rotation Probe == 0 10 0, got 0 0 0"},
        {"animator state", "start\nexpect state Canvas/HUD == bigsmall\n", "t.scn:2: expected state Canvas/HUD == bigsmall, got idle"},
        {"plays", "start\nexpect plays Canvas/HUD >= 1\n", "t.scn:2: expected plays Canvas/HUD >= 1, got 0"},
        {"clip state", "start\nadd Crate ClipPlayer clip open playOnWake true\nexpect state Crate == shut\n",
         "t.scn:3: expected state Crate == shut, got open"},
        {"clip state when none plays", "start\nadd Crate ClipPlayer clip open\nexpect state Crate == open\n",
         "t.scn:3: expected state Crate == open, got none"},
        {"clip plays", "start\nadd Crate ClipPlayer clip open\nexpect plays Crate == 1\n", "t.scn:3: expected plays Crate == 1, got 0"},
        {"effect plays", "start\nadd Crate ParticleEffect playOnWake true\nexpect plays Crate == 0\n",
         "t.scn:3: expected plays Crate == 0, got 1"},
        {"clip time", "start\nadd Crate ClipPlayer clip open length 5 playOnWake true\nframe-time 0.25 frames 4\nframes 4\n"
                      "expect clip-time Crate open > 1.5\n",
         "t.scn:5: expected clip-time Crate open > 1.5, got 1"},
        {"scene", "start\nexpect scene == ToCity\n", "t.scn:2: expected scene == ToCity, got Lab"},
        {"loaded", "start\nexpect loaded ToCity\n", "t.scn:2: expected loaded ToCity, got loaded: Lab"},
        {"timescale", "start\nexpect timescale < 1\n", "t.scn:2: expected timescale < 1, got 1"},
        {"volume", "start\nexpect volume != 1\n", "t.scn:2: expected volume != 1, got 1"},
        {"wait-until running out", "start\nwait-until money == 5 max 0.5\n", "t.scn:2: expected money == 5 within 0.5 s, got 0"},
        {"wait-until for an object that never comes", "start\nwait-until visible Ghost max 0.1\n",
         "t.scn:2: expected visible Ghost within 0.1 s, got no object at 'Ghost'"},
        {"pressing a hidden button", "start\nhide Button\npress Button\n", "t.scn:3: expected a clickable Button on 'Button', got it hidden"},
        {"an error line nobody expected", "start\ncall Probe Probe.fail\nframes 1\n",
         "t.scn:2: an error line that no 'error has' expected: [frame 0, 0.00 s] error: Probe failed on purpose"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, 1) << c.what;
        // Just the first line is compared here; the test below checks that a failure writes no
        // second one.
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

TEST_F(RunnerTest, AScenarioStopsAtItsFirstFailure) {
    const Result result = run("start\ngive money 3\nexpect money == 5\ngive money 100\nexpect money == 0\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "t.scn:3: expected money == 5, got 3\n");
    EXPECT_EQ(game::Money::money, 3) << "the line after the failure never ran";
}

// The order of the script matters. The label, the setting and the save follow the wallet in a
// frame, so `frames 1` has to stand between the gifts and the checks on them. The numbers follow
// from Probe's defaults: count is set to 41 and bumped to 42, and speed 1.5 scaled by 2 gives 3.
// The failure that the script provokes is claimed by `error has`, without which the run would end
// with status 1.
TEST_F(RunnerTest, EveryCoreConditionHoldsWhenItShould) {
    // Some comparisons are looser or stricter than they look. Positions have a tolerance: 1.0004
    // passes for 1, but 1.01 does not. Angles are compared around the circle, so -90 equals 270,
    // and both 360 and 720 equal 0. The log conditions match a whole message, which is why `log
    // lacks "hello"` holds after "hello there" was logged, while `error has` is content with a
    // part, as "on purpose" shows. A list must agree in length too: 3 1 is not 3 1 4.
    const Result result = run(R"(
        start
        expect scene == Lab
        expect scene != ToCity
        expect loaded Lab
        expect money == 0
        give money 120
        give diamond 2
        give car3 1
        expect money == 120
        expect money >= 100
        expect diamond < 3
        expect car3 == 1
        expect car4 <= 0
        frames 1
        expect text Canvas/HUD/Coins == "120"
        expect text Canvas/HUD/Coins != "0"
        expect setting money == 120
        expect setting money > 119
        expect setting nickname == ""
        expect saved money == 120
        expect saved diamond == 2
        expect visible Probe
        hide Probe
        expect hidden Probe
        show Probe
        expect visible Probe
        expect exists Canvas/HUD/Coins
        expect gone Canvas/HUD/Gold
        expect exists Lab:Probe
        set Probe Probe.count 41
        call Probe Probe.bump
        expect field Probe Probe.count == 42
        call Probe Probe.scale 2
        expect field Probe Probe.speed == 3
        expect field Probe Probe.speed > 2.5
        set Probe Probe.name "a b"
        expect field Probe Probe.name == "a b"
        set Probe Probe.aim 1 -2 0.5
        expect field Probe Probe.aim == 1 -2 0.5
        call Probe Probe.point Crate
        expect field Probe Probe.buddy == Crate
        expect field Probe Probe.buddy != Player
        set Probe Probe.buddy none
        expect field Probe Probe.buddy == none
        set Probe Probe.sign Canvas/HUD/Coins
        expect field Probe Probe.sign == Canvas/HUD/Coins
        set Probe Probe.marks 3 1 4
        expect field Probe Probe.marks == 3 1 4
        expect field Probe Probe.marks != 3 1
        move Probe 1 2 3
        expect position Probe == 1 2 3
        expect position Probe == 1.0004 2 3
        expect position Probe != 1.01 2 3
        turn Probe 0 -90 0
        expect rotation Probe == 0 270 0
        expect rotation Probe == 0 -90 0
        expect rotation Probe == 360 270 720
        expect rotation Probe != 0 90 0
        turn Probe 180 0 0
        expect rotation Probe == 180 0 0
        expect state Canvas/HUD == idle
        call Canvas/HUD Money_kanchox.AnimVoski
        expect state Canvas/HUD == bigsmall
        expect plays Canvas/HUD == 1
        wait-until state Canvas/HUD == idle max 1
        expect timescale == 1
        expect volume == 1
        call Probe Probe.say "hello there"
        expect log has "hello there"
        expect log lacks "hello"
        expect log count "hello there" == 1
        call Probe Probe.fail
        expect error has "on purpose"
        expect log has "Probe failed on purpose"
        expect log order "hello there" "Probe failed on purpose"
        wait-until exists Probe
    )");
    // Compared as text and ahead of the status, so that a failing run shows which script line
    // broke and what it found.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The argument replaces the stored 5 for one press. The first press adds 7 and then bumps, giving
// 8; the next is back to 5 and a bump, giving 14. Bump takes no argument and runs unchanged beside
// add. Bumper has no handler but bump, so it takes the count to 15.
TEST_F(RunnerTest, PressGivesItsArgumentToTheHandlersThatTakeOneForThatClickOnly) {
    const Result result = run(R"(
        start
        press Button 7
        expect field Probe Probe.count == 8
        press Button
        expect field Probe Probe.count == 14
        press Bumper
        expect field Probe Probe.count == 15
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The log counts run from the start of the script, so they add up across its steps. The tap gives
// one press and one hold although 3 frames pass. Holding the key for 3 more frames adds one press
// and three holds, making 2 and 4, and after `key up` the 4 stays. The click is checked with no
// `frames` after it, so its pointer event has to be in the log by the time the command is done.
TEST_F(RunnerTest, KeysAndTouchesReachTheFramesTheyBelongTo) {
    const Result result = run(R"(
        start
        set Probe Probe.watchInput true
        key tap w
        frames 3
        expect log count "w pressed" == 1
        expect log count "w held" == 1
        key down w
        frames 3
        expect log count "w pressed" == 2
        expect log count "w held" == 4
        key up w
        frames 2
        expect log count "w held" == 4
        touch 10 20
        frames 2
        # A touch lasts one frame.
        expect log count "touch 10 20" == 1
        click Probe
        expect log count "pointer down on Probe" == 1
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Simulated time comes from the frame rate and not from a clock: at 30 frames a second, `wait 1`
// is 30 frames, and 15 more make frame 45 at 1.50 s.
TEST_F(RunnerTest, TimeCommandsAdvanceTheFramesTheySay) {
    const Result result = run(R"(
        start
        fps 30
        wait 1
        call Probe Probe.say "after one second"
        frames 15
        call Probe Probe.say "after fifteen frames"
    )");
    EXPECT_EQ(result.status, 0);
    // The stamp in front of a log line holds the frame and the time at which it was written. A
    // part of the log is matched, because the Dice object adds a line in each frame.
    EXPECT_THAT(result.log, HasSubstr("[frame 30, 1.00 s] after one second"));
    EXPECT_THAT(result.log, HasSubstr("[frame 45, 1.50 s] after fifteen frames"));
}

// A value passes three stages: the wallet in memory, the setting the run holds, and the save file.
// A frame takes money through all of them. `restart` quits cleanly and flushes the settings, but
// plays no wallet frame first, so the extra 1000 never becomes a setting and 40 returns. The
// stored 77 is already a setting and survives a restart; 88 is dropped by the kill, leaving 77.
// The car is gone after the last restart even though a frame had passed, so a frame does not keep
// cars as it keeps money.
TEST_F(RunnerTest, RestartKeepsWhatWasFlushedAndKillLosesWhatWasNot) {
    const Result result = run(R"(
        start
        give money 40
        frames 1
        expect saved money == 40
        # Coins the wallet never saved in a frame are lost even by a clean quit.
        give money 1000
        restart
        expect money == 40
        # A setting written but not flushed: the quit flushes it, a kill does not.
        call Probe Probe.store 77
        expect saved money == 40
        restart
        expect money == 77
        call Probe Probe.store 88
        kill
        start
        expect money == 77
        give car2 1
        frames 1
        restart ToCity
        expect scene == ToCity
        expect car2 == 0
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// `enter` puts the Walker at the centre of the Zone, and `leave` sets it back on the side it came
// from, just clear of the box. The Zone is 4 deep around z 20, so its near face is at 18; less the
// Walker's half depth of 0.5 and a gap of 0.01, that is 17.49. The trigger lines are waited for,
// as the overlap is noticed in a frame that follows the move and not by the command itself.
TEST_F(RunnerTest, EnterAndLeaveCrossTheTargetsColliderAndItsTriggersFire) {
    const Result result = run(R"(
        start
        enter Walker Zone
        expect position Walker == 0 0 20
        wait-until log has "enter Zone" max 0.1
        leave Walker Zone
        expect position Walker == 0 0 17.49
        wait-until log has "exit Zone" max 0.1
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(RunnerTest, TheColliderHookStandsInForPhysics) {
    // A stand-in for physics: a 2 x 2 x 2 box around the crate, and none anywhere else.
    hooks.colliderBounds = [](const platform::SceneObject& object) -> std::optional<platform::Bounds> {
        // An empty result means that the object has no collider, which is what makes the last
        // command of the script fail.
        if (object.name() != "Crate") return std::nullopt;
        // Taken from the object's present position, so the box follows the object. For the crate
        // at 10 0 0 it reaches from 9 -1 -1 to 11 1 1.
        return platform::Bounds{object.position() - platform::Vec3(1.0f), object.position() + platform::Vec3(1.0f)};
    };
    // The Player has no bounds of its own, so just the 0.01 gap is added to the face of the box.
    // Coming from x -5 it leaves at 9 - 0.01 = 8.99 and gets back its height of 0.5, which `enter`
    // had set to the crate's 0. Coming from z 4 it leaves on that side, at 1 + 0.01 = 1.01.
    const Result result = run(R"(
        start
        move Player -5 0.5 0
        enter Player Crate
        expect position Player == 10 0 0
        leave Player Crate
        expect position Player == 8.99 0.5 0
        move Player 10 0 4
        enter Player Crate
        leave Player Crate
        expect position Player == 10 0 1.01
        enter Crate Player
    )");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "t.scn:12: expected a collider on 'Player': 'Player' has no collider\n");
}

// The script crosses two restarts and a change of scene, so the random numbers have to repeat over
// new sessions as well as within one.
TEST_F(RunnerTest, TheSameScenarioAndSeedGiveTheSameLogLineForLine) {
    const std::string script = "start\nframes 20\ngive money 5\nrestart ToCity\nframes 3\nrestart\nframes 20\n";
    seed = 7;
    const Result first = run(script);
    const Result second = run(script);
    // ASSERT, because two runs that broke off early could have equal logs and prove nothing.
    ASSERT_EQ(first.status, 0) << first.err;
    // Makes sure there are random numbers in the log; without them the comparisons below would not
    // test the seed.
    EXPECT_THAT(first.log, HasSubstr("roll "));
    EXPECT_EQ(first.log, second.log);
    seed = 8;
    EXPECT_NE(run(script).log, first.log) << "the dice roll by the seed";
    // The option is set away from 7 first, so the match can come from nothing but the `seed`
    // command in the script.
    seed = 1;
    EXPECT_EQ(run("seed 7\n" + script).log, first.log) << "the seed command stands for the option";
    // This is 2^64 - 1, the largest seed; the next number up is refused in the table of broken
    // scripts.
    EXPECT_EQ(run("seed 18446744073709551615\n" + script).status, 0) << "a seed takes all 64 bits";
}

// Output is matched in pieces, so other parts of it may grow without breaking this test, but the
// wording and indentation within a piece are fixed.
TEST_F(RunnerTest, PrintShowsTheWalletSettingsSceneObjectsAndLog) {
    const Result result = run(R"(
        start
        give money 12
        frames 1
        call Probe Probe.say "printed"
        print wallet
        print settings
        print Probe
        print Button
        print Zone
        print Walker
        print Eye
        print scene
        print log
    )");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("wallet: money 12, diamond 0, car1 0, car2 0, car3 0, car4 0\n"));
    EXPECT_THAT(result.out, HasSubstr("settings in the save file:\n  diamond = 0\n  money = 12\n"));
    // Probe's fields come in the order in which they were bound. A component reference is shown as
    // path and kind, Probe#TextLabel, the form in which `set` also takes one.
    EXPECT_THAT(result.out, HasSubstr("Probe in Lab: visible, tag Untagged, position 0 0 0, rotation 0 0 0\n"
                                      "  Probe: count 0, speed 1.5, watchInput false, rolls false, name \"idle\", aim 0 0 0, "
                                      "buddy none, sign Probe#TextLabel, marks []\n"
                                      "  TextLabel \"hi\"\n"));
    // A handler is listed with its stored argument where it has one: 5 for add, nothing for bump.
    EXPECT_THAT(result.out, HasSubstr("  Button, on click Probe.add 5, on click Probe.bump\n"));
    EXPECT_THAT(result.out, HasSubstr("Zone in Lab: visible, tag Untagged, position 0 0 20, rotation 0 0 0\n"
                                      "  BoxCollider: center 0 0 0, size 4 4 4, trigger\n"));
    // The Walker's box is the opposite case to the Zone's: solid where that one is a trigger, and
    // marked kinematic.
    EXPECT_THAT(result.out, HasSubstr("  BoxCollider: center 0 0 0, size 1 1 1, solid, kinematic\n"));
    // The scene gives the field of view and the depth mode but no near or far distance, so 0.3 and
    // 1000 are the camera's defaults.
    EXPECT_THAT(result.out, HasSubstr("Eye in Lab: visible, tag MainCamera, position 0 0 0, rotation 0 0 0\n"
                                      "  Camera: field of view 50, near 0.3, far 1000, depth texture mode 1\n"));
    EXPECT_THAT(result.out, HasSubstr("  Zone  [BoxCollider]\n"));
    EXPECT_THAT(result.out, HasSubstr("scene Lab\n  Wallet  [Money]\n  Canvas\n    HUD  [Animator, SoundSource, Money_kanchox]\n"));
    // One line is the Dice roll of the single frame played, the other is the text that Probe was
    // told to say.
    EXPECT_THAT(result.out, HasSubstr("log: 2 lines\n"));
    // Times are rounded to two decimals, so a frame of about a sixtieth of a second reads as 0.02.
    EXPECT_THAT(result.out, HasSubstr("  [frame 1, 0.02 s] printed\n"));
}

// Guards the scene listing against very deep trees. The chain is built during play by Deepener,
// and the listing has to stop at a fixed depth and count what remains.
TEST_F(RunnerTest, PrintSceneSumsUpWhatIsNestedDeeperThanAFileMayNest) {
    const Result result = run(R"(
        start Deep
        call Top Deepener.grow 20000
        print scene
    )");
    ASSERT_EQ(result.status, 0) << result.err;
    // Top is the first level; the copies below it fill levels 2 to 20001, of which 257 and deeper are summed.
    std::string expected = "scene Deep\n  Top  [Deepener]\n";
    // An object is indented by two spaces per level, so Top at level 1 has 2 and the first copy
    // has 4.
    for (int level = 2; level <= 256; ++level) expected += std::string(2 * level, ' ') + "Link(Clone)\n";
    // The summed levels are 257 to 20001, which makes 20001 - 257 + 1 = 19745. The summary takes
    // the place and indentation of level 257. The Link after it is the root object that was
    // copied, back at level 1.
    expected += std::string(2 * 257, ' ') + "... 19745 more, nested deeper than 256 levels\n  Link\n";
    EXPECT_THAT(result.out, HasSubstr(expected));
    // Written out in full, the indentation alone would take about 400 million characters, as it
    // grows with each level. The 200 leave room for whatever the output holds besides the expected
    // part.
    EXPECT_LT(result.out.size(), expected.size() + 200);
}

// The frame saves 12, then `store` changes the setting to 99 without a flush, so file and run
// disagree. The note is added just where they differ: diamond is 0 in both and stays plain.
TEST_F(RunnerTest, PrintSettingsShowsWhatTheRunHoldsBeyondTheFile) {
    const Result result = run("start\ngive money 12\nframes 1\ncall Probe Probe.store 99\nprint settings\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  diamond = 0\n  money = 12 (the run holds 99, not flushed)\n"));
}

// The whole output is compared, so the padding that lines up the results is tested too. `say`
// prints its bare text with no indent and no result, `give` shows the value before and after, and
// the closing line appears once all expectations have held.
TEST_F(RunnerTest, NarrationTellsEachStepAndWhatItDid) {
    const Result result = run("start\nsay \"Now the wallet.\"\ngive money 5\nframes 2\nexpect money == 5\n", true);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "playing t.scn\n"
              "  start                                     Lab loaded\n"
              "Now the wallet.\n"
              "  give money 5                              money 0 -> 5\n"
              "  frames 2                                  frame 2, 0.03 s\n"
              "  expect money == 5                         ok\n"
              "t.scn: every expectation held\n");
}

// Adds one command and one condition to the fixture's language, the way another subsystem would,
// and checks that their errors and failures are reported in the same form as the built-in ones.
TEST_F(RunnerTest, LaterSubsystemsAddTheirWordsWithoutTouchingTheCore) {
    // Both lambdas hold this by reference and the language outlives it, so the new words may be
    // used just inside this test. It is not reset between runs.
    int closed = 0;
    // A word works in two stages: this function checks the words while the script is parsed, and
    // the action it returns runs when the line is reached. A wrong word is therefore reported
    // before anything runs.
    language.addCommand({"ads", true, [&closed](engine::scenario::Words words, engine::scenario::ParseContext& pc) -> engine::scenario::Action {
                             // The words come without the command's own name, so `ads close`
                             // arrives as one word. The size is tested first, so that words[0] is
                             // not read from an empty list.
                             if (words.size() != 1 || words[0].text != "close") return pc.fail("expected close");
                             return [&closed](engine::scenario::Context&) {
                                 ++closed;
                                 return engine::scenario::Outcome::ok();
                             };
                         }});
    language.addCondition({"closed", false, [&closed](engine::scenario::Words words, engine::scenario::ParseContext& pc) -> engine::scenario::Check {
                               // With a wrong number of words both values stay empty and no word
                               // is read, so the single test below covers a missing, an extra and
                               // an unreadable word alike.
                               const auto op = words.size() == 2 ? engine::scenario::parseOp(words[0]) : std::nullopt;
                               const auto n = words.size() == 2 ? engine::scenario::parseInteger(words[1]) : std::nullopt;
                               if (!op || !n) return pc.fail("expected an OP and a number");
                               // The operator and the number are copied into the check, because
                               // the locals they come from are gone by the time it runs.
                               return [&closed, op = *op, n = *n](engine::scenario::Context&) {
                                   // The second argument is the value found, which the runner
                                   // prints after "got" if the comparison fails.
                                   return engine::scenario::Verdict::when(engine::scenario::compare<std::int64_t>(closed, op, n),
                                                                          std::to_string(closed));
                               };
                           }});
    EXPECT_EQ(run("start\nads close\nads close\nexpect closed == 2\n").status, 0);
    // Fails in parsing, so no action runs and the count stays at 2.
    const Result result = run("start\nads open\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.firstError(), "t.scn:2: expected close");
    const Result failed = run("start\nads close\nexpect closed == 9\n");
    // Two closes from the first run and one from this run make 3.
    EXPECT_EQ(failed.firstError(), "t.scn:3: expected closed == 9, got 3");
}

}  // namespace
