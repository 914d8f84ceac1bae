// The words of the device and of components added at run time: the clock (set, moved on, read,
// kept across runs), the links opened, the length of the next frames, the frame rate the game asks
// for, and `add`.

#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// The clock belongs to the device and not to a run: it is set before `start`, and both `restart`
// and `kill` leave it standing. Sixty frames of 1/60 s bring 10:00:00 to 10:00:01, so played
// frames move it as well as `clock advance`. After the restart, 10:00:01 plus 90m, 1.5h, 30s and a
// bare 3600 (seconds) comes to 14:00:31. Setting an earlier time is allowed at the end, though an
// advance below zero is refused.
TEST_F(RunnerTest, TheClockIsSetMovedOnAndReadAndOutlivesTheRuns) {
    // The `true` goes with the scripts here whose steps are checked by what they narrate in
    // `result.out`; lines written by `print` are looked for without it further down. A time may be
    // spelled with a T or a space, with or without Z, and a bare date counts as its midnight,
    // which is why 14:00:31 is later than 2026-12-25.
    const Result result = run(R"(
        clock 2026-12-24T10:00
        expect clock == 2026-12-24T10:00
        start
        frames 60
        expect clock == 2026-12-24 10:00:01
        clock advance 1d
        expect clock == 2026-12-25T10:00:01Z
        restart
        expect clock == 2026-12-25T10:00:01
        clock advance 90m
        clock advance 1.5h
        clock advance 30s
        clock advance 3600
        kill
        start
        expect clock == 2026-12-25T14:00:31
        expect clock > 2026-12-25
        expect clock < 2026-12-26
        clock 2026-01-01 00:00
        expect clock <= 2026-01-01T00:00
    )", true);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The narration of the first advance: one day on from 10:00:01 on the 24th.
    EXPECT_THAT(result.out, HasSubstr("now 2026-12-25T10:00:01Z"));
}

// The condition searches all the links opened so far, not just the latest: the first one is asked
// for again after a second has been opened. Quoted and bare URLs are both taken.
TEST_F(RunnerTest, UrlOpenedReadsTheLinksTheGameOpenedInThisRun) {
    const Result result = run(R"(
        start
        call Probe Probe.open "https://cityline.org/privacy-policy"
        expect url opened "https://cityline.org/privacy-policy"
        call Probe Probe.open https://example.com
        expect url opened https://example.com
        expect url opened "https://cityline.org/privacy-policy"
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// `frame-time` holds for a set number of frames, one unless `frames N` follows, and then the usual
// 1/60 s returns. Long frames not yet played stay pending across commands, so a `wait` uses them
// up before a later `frames` does.
TEST_F(RunnerTest, FrameTimeMakesTheNextFramesLongAndWaitsCountThem) {
    const Result result = run(R"(
        start
        frame-time 2
        frames 1
        frames 1
        frame-time 0.5 frames 3
        wait 1
        frames 2
    )", true);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("the next frame lasts 2 s"));
    EXPECT_THAT(result.out, HasSubstr("frame 1, 2.00 s"));
    // 2 + 1/60 = 2.0167 s, shown as 2.02: the second frame is already back at the usual length.
    EXPECT_THAT(result.out, HasSubstr("frame 2, 2.02 s"));
    EXPECT_THAT(result.out, HasSubstr("the next 3 frames last 0.5 s each"));
    // A second of waiting is two of the long frames; the third comes next.
    EXPECT_THAT(result.out, HasSubstr("frame 4, 3.02 s"));
    // From 3.0167 s the last long frame adds 0.5 and a usual one 1/60, which makes 3.5333 s.
    EXPECT_THAT(result.out, HasSubstr("frame 6, 3.53 s"));
}

// How many words a value takes depends on its field: one for `count`, three for the vector `aim`,
// two here for the list `marks`. `buddy Probe` names the object at the path Probe, not the class.
// The collider on Zone is added with `enabled false` and must log no entry, while the one on
// Crate, added after Walker has moved, must log one within two frames.
TEST_F(RunnerTest, AddPutsAComponentOnAnObjectWithItsFieldsOrSettings) {
    const Result result = run(R"(
        start
        add Crate Probe count 3 name "a b" aim 1 2 3 buddy Probe marks 4 5
        expect field Crate Probe.count == 3
        expect field Crate Probe.name == "a b"
        expect field Crate Probe.aim == 1 2 3
        expect field Crate Probe.buddy == Probe
        expect field Crate Probe.marks == 4 5
        add Crate TextLabel text crate
        expect text Crate == crate
        add Zone SphereCollider radius 0.1 trigger true enabled false
        move Walker 10 0 0
        add Crate BoxCollider size 2 2 2 trigger true
        frames 2
        expect log has "enter Crate"
        expect log lacks "enter Zone"
        print Crate
    )", true);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("added Probe to Crate"));
}

// Two frames of 0.25 s put the clip at exactly 0.5 s of its 2. The particle effect was not told to
// play on wake, so it stays at played 0 even though it loops. The second ClipPlayer is added bare,
// to show how a player without clips prints.
TEST_F(RunnerTest, PrintShowsAClipPlayersClipsAndAParticleEffectsState) {
    const Result result = run(R"(
        start
        add Crate ClipPlayer clip open length 2 playOnWake true
        add Zone ParticleEffect duration 0.5 loop true
        frame-time 0.25 frames 2
        frames 2
        print Crate
        print Zone
        add Crate ClipPlayer
        print Crate
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("  ClipPlayer: clips open (2 s, default) at 0.5 s, played 1, playing open, plays on wake\n"));
    EXPECT_THAT(result.out, HasSubstr("  ParticleEffect: 0.5 s, loops, played 0\n"));
    EXPECT_THAT(result.out, HasSubstr("  ClipPlayer: clips none, played 0\n"));
}

// Status 2 is for a line that is malformed or cannot be carried out, such as an `add` to a missing
// object; status 1 is for a well-formed `expect` that does not hold. Bounds are tried one step
// beyond: 36526d against 36525d, 86401 against 86400.
TEST_F(RunnerTest, TheDeviceWordsAndAddSayWhatWasExpected) {
    const struct {
        const char* what;
        const char* script;
        int status;
        // Compared whole with the first error line, so a field added to Probe or a setting added
        // to BoxCollider changes the list expected here.
        const char* message;
    } cases[] = {
        {"clock with nothing", "clock\n", 2, "t.scn:1: expected a time (ISO 8601, UTC: 2026-12-24T10:00 or 2026-12-24 10:00) or advance and a duration"},
        {"clock on a day that is not", "clock 2026-02-30T10:00\n", 2,
         "t.scn:1: expected a time (ISO 8601, UTC: 2026-12-24T10:00 or 2026-12-24 10:00), got '2026-02-30T10:00'"},
        {"clock at an hour that is not", "clock 2026-12-24 25:00\n", 2,
         "t.scn:1: expected a time (ISO 8601, UTC: 2026-12-24T10:00 or 2026-12-24 10:00), got '2026-12-24 25:00'"},
        {"clock in another zone", "clock 2026-12-24T10:00+01:00\n", 2,
         "t.scn:1: expected a time (ISO 8601, UTC: 2026-12-24T10:00 or 2026-12-24 10:00), got '2026-12-24T10:00+01:00'"},
        {"clock with a word too many", "clock 2026-12-24 10:00 now\n", 2, "t.scn:1: expected nothing more after the time, got 'now'"},
        {"clock going back", "clock advance -1\n", 2,
         "t.scn:1: expected a duration (seconds, or a number with s, m, h or d: 90, 90m, 1.5h, 1d) from 0 to 36525d, got '-1'"},
        {"clock by weeks", "clock advance 1w\n", 2,
         "t.scn:1: expected a duration (seconds, or a number with s, m, h or d: 90, 90m, 1.5h, 1d) from 0 to 36525d, got '1w'"},
        {"clock beyond a century", "clock advance 36526d\n", 2,
         "t.scn:1: expected a duration (seconds, or a number with s, m, h or d: 90, 90m, 1.5h, 1d) from 0 to 36525d, got '36526d'"},
        {"clock condition without a time", "expect clock ==\n", 2, "t.scn:1: expected an OP and a time (ISO 8601, UTC)"},
        {"clock condition that does not hold", "expect clock > 2026-01-01\n", 1, "t.scn:1: expected clock > 2026-01-01, got 2026-01-01T00:00:00Z"},
        {"url opened with no URL", "start\nexpect url opened\n", 2, "t.scn:2: expected url opened and a URL"},
        {"url never opened", "start\nexpect url opened \"https://example.com\"\n", 1,
         "t.scn:2: expected url opened \"https://example.com\", got none opened"},
        {"url not among those opened", "start\ncall Probe Probe.open a\ncall Probe Probe.open b\nexpect url opened c\n", 1,
         "t.scn:4: expected url opened c, got \"a\", \"b\""},
        {"url among many others", "start\ncall Probe Probe.open 1\ncall Probe Probe.open 2\ncall Probe Probe.open 3\ncall Probe Probe.open 4\n"
                                  "call Probe Probe.open 5\ncall Probe Probe.open 6\ncall Probe Probe.open 7\ncall Probe Probe.open 8\n"
                                  "call Probe Probe.open 9\ncall Probe Probe.open 10\ncall Probe Probe.open 11\ncall Probe Probe.open 12\n"
                                  "expect url opened 13\n", 1,
         "t.scn:14: expected url opened 13, got \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", \"9\", \"10\" and 2 more"},
        {"url in a run that is not going", "expect url opened a\n", 2, "t.scn:1: expected a run going: `start` comes first"},
        {"frame-time of zero", "start\nframe-time 0\n", 2, "t.scn:2: expected a frame length in seconds (more than 0, at most 86400), got '0'"},
        {"frame-time going back", "start\nframe-time -1\n", 2, "t.scn:2: expected a frame length in seconds (more than 0, at most 86400), got '-1'"},
        {"frame-time of nan", "start\nframe-time nan\n", 2, "t.scn:2: expected a frame length in seconds (more than 0, at most 86400), got 'nan'"},
        {"frame-time beyond a day", "start\nframe-time 86401\n", 2,
         "t.scn:2: expected a frame length in seconds (more than 0, at most 86400), got '86401'"},
        {"frame-time for no frames", "start\nframe-time 1 frames 0\n", 2, "t.scn:2: expected a number of frames (one or more), got '0'"},
        {"frame-time with another word", "start\nframe-time 1 times 2\n", 2, "t.scn:2: expected frames, got 'times'"},
        {"frame-time with half a count", "start\nframe-time 1 frames\n", 2, "t.scn:2: expected frames and a number after the length"},
        {"add with no kind", "start\nadd Crate\n", 2, "t.scn:2: expected a path and a component kind"},
        {"add of an unknown kind", "start\nadd Crate Hovercraft\n", 2,
         "t.scn:2: expected a component kind (an engine component or a behaviour class), got 'Hovercraft'"},
        {"add with an unknown field", "start\nadd Crate Probe cont 3\n", 2,
         "t.scn:2: expected a field of Probe (count, speed, watchInput, rolls, name, aim, buddy, sign, marks or enabled), got 'cont'"},
        {"add with a setting of the other shape", "start\nadd Crate BoxCollider radius 2\n", 2,
         "t.scn:2: expected a setting of BoxCollider (center, size, trigger, kinematic or enabled), got 'radius'"},
        {"add with half a vector", "start\nadd Crate BoxCollider size 1 2\n", 2, "t.scn:2: expected three numbers X Y Z for size"},
        {"add with a value of the wrong kind", "start\nadd Crate BoxCollider trigger yes\n", 2,
         "t.scn:2: expected true or false, got 'yes' for trigger"},
        {"add with a field and no value", "start\nadd Crate Probe count\n", 2, "t.scn:2: expected an integer for count"},
        {"add to nothing", "start\nadd Ghost TextLabel\n", 2, "t.scn:2: expected an object at 'Ghost', got nothing"},
        {"add with a reference to nothing", "start\nadd Crate Probe buddy Ghost\n", 2, "t.scn:2: expected an object at 'Ghost', got nothing"},
    };
    // The checks do not end the test, so one wrong row leaves the others to run, and `what` tells
    // which row failed.
    for (const auto& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

// The step rate is the lower of the `fps` value and the rate the game asks for, 60 here: 120 comes
// to 60, and 30 stays 30.
TEST_F(RunnerTest, FpsSaysWhatTheStepsComeToWhenTheGameAsksForLess) {
    const Result result = run(R"(
        start MainMenu
        fps 120
        fps 30
    )", true);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("steps at 60, the rate the game asks for"));
    EXPECT_THAT(result.out, HasSubstr("steps at 30"));
}

}  // namespace
