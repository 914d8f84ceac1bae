// The words scenario writers asked for (setting KEY = VALUE, tag, count, static, urls, print links,
// intents and templates), and what the narration says of time and of the first frame, played
// through the runner over the lab scene and the shipped ones.

#include "tests/scenario/runner_fixture.hpp"
#include "wallet/day_cell.hpp"

namespace cityline::testing {
namespace {

using WriterWordsTest = RunnerTest;

// A row passes when its script ends with status 0, so the whole expectation sits in the script
// itself. The same words appear again in the two tables further down, once for an expectation that
// does not hold (status 1) and once for a line that cannot be read (status 2).
TEST_F(WriterWordsTest, EachNewWordHoldsWhenItShould) {
    // Copies take the name of their source with "(Clone)" after it, so three spawns give 3 of
    // "Crate(Clone)" and leave Crate at the 1 the scene holds. Mould is a template with a child
    // Part: both count 0 until a spawn, and then the copy's child counts under its plain name.
    // 2147483647 is the upper edge; the malformed table has the number one above it.
    const std::pair<const char*, const char*> cases[] = {
        {"a stored setting before a start", "setting FerBuy = 2\nstart\nexpect setting FerBuy == 2\nexpect saved FerBuy == 2\n"},
        {"a text setting", "setting name = \"the long way\"\nstart\nexpect setting name == \"the long way\"\n"},
        {"a setting during a run, flushed by the game", "start\nsetting money = 7\nexpect setting money == 7\nrestart\nexpect saved money == 7\n"},
        {"the largest integer", "setting big = 2147483647\nstart\nexpect setting big == 2147483647\n"},
        {"a tag", "start\nexpect tag Eye == MainCamera\nexpect tag Crate == Untagged\ntag Crate Coin\nexpect tag Crate == Coin\n"},
        {"a tag compared as text", "start\nexpect tag Eye != Coin\nexpect tag Eye > Apple\n"},
        {"copies counted by name", "start\nspawn Crate\nspawn Crate\nspawn Crate\nexpect count \"Crate(Clone)\" == 3\nexpect count Crate == 1\n"},
        {"templates do not count, their copies do", "start\nexpect count Mould == 0\nexpect count Part == 0\nspawn Mould\nexpect count Part == 1\n"},
        {"nothing of the name", "start\nexpect count Nobody == 0\n"},
        {"a static of a class that is not the wallet", "start\nexpect static DayCell.DaybyABo == 0\n"},
        {"the wallet's statics too", "start\ngive money 5\nexpect static Money.money == 5\nexpect static Money.money >= 4\n"},
        {"a static read with no run going", "expect static DayCell.DaybyABo == 0\n"},
        {"a reference static", "start\nexpect static Money_kanchox.mk == none\n"},
        {"no link opened", "start\nexpect urls == 0\n"},
        {"links opened", "start\ncall Probe Probe.open \"https://a.example\"\ncall Probe Probe.open \"https://a.example\"\nexpect urls == 2\n"},
    };
    for (const auto& [what, script] : cases) {
        const Result result = run(script);
        // The label and the runner's error text are streamed in, and EXPECT lets the loop go on,
        // so one broken word does not hide the rows after it.
        EXPECT_EQ(result.status, 0) << what << "\n" << result.err;
    }
}

// Proves that the word reads the live field of the game's class: the script first finds 0, then
// C++ changes the field, and a second script finds the 9.
TEST_F(WriterWordsTest, AStaticSetInTheGameIsWhatTheWordReads) {
    const Result result = run("start\nexpect static DayCell.DaybyABo == 9\n");
    EXPECT_EQ(result.firstError(), "t.scn:2: expected static DayCell.DaybyABo == 9, got 0");
    game::DayCell::DaybyABo = 9;
    // start resets statics, so the value is read before one.
    EXPECT_EQ(run("expect static DayCell.DaybyABo == 9\n").status, 0);
    // The field is a C++ static and outlives this test, so a 9 left here would reach a later
    // script that reads it without a start.
    game::DayCell::DaybyABo = 0;
}

// The message is compared whole: script name, line, the expectation as it was written, quotes
// included, and then the value found. In the count row one spawn gives "got 1" against the 3 asked
// for.
TEST_F(WriterWordsTest, EachNewWordFailsSayingWhatItFound) {
    const Case cases[] = {
        {"a setting unlike", "setting FerBuy = 2\nstart\nexpect setting FerBuy == 3\n", "t.scn:3: expected setting FerBuy == 3, got 2"},
        {"another tag", "start\nexpect tag Eye == Coin\n", "t.scn:2: expected tag Eye == Coin, got MainCamera"},
        {"another count", "start\nspawn Crate\nexpect count \"Crate(Clone)\" == 3\n", "t.scn:3: expected count \"Crate(Clone)\" == 3, got 1"},
        {"another static", "start\nexpect static Money.diamond == 1\n", "t.scn:2: expected static Money.diamond == 1, got 0"},
        {"a link opened after all", "start\ncall Probe Probe.open \"https://a.example\"\nexpect urls == 0\n", "t.scn:3: expected urls == 0, got 1"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

TEST_F(WriterWordsTest, MalformedLinesOfTheNewWordsAreRefusedBeforeAnyRuns) {
    // What may stand on the right depends on the left: an integer static refuses a word, and a
    // reference static takes == or != but no ordering. The unknown words differ in whether a known
    // one is close: visibel and wait-untl bring a suggestion, zzzzzzzz brings none.
    const Case cases[] = {
        {"setting without =", "setting FerBuy 2\n", "t.scn:1: expected a key, = and a value"},
        {"setting with another sign", "setting FerBuy == 2\n", "t.scn:1: expected =, got '=='"},
        {"setting beyond 32 bits", "setting FerBuy = 2147483648\n",
         "t.scn:1: expected a whole number within 32 bits (-2147483648 to 2147483647), or a quoted text, got '2147483648'"},
        {"setting with more", "setting FerBuy = 2 3\n", "t.scn:1: expected nothing more after a key, = and a value, got '3'"},
        {"a tag without OP", "expect tag Eye Coin\n", "t.scn:1: expected a path, an OP and a tag"},
        {"a tag with a wrong OP", "expect tag Eye ~ Coin\n", "t.scn:1: expected an OP (==, !=, <, <=, >, >=), got '~'"},
        {"count of a word", "expect count Crate == three\n", "t.scn:1: expected a whole number, got 'three'"},
        {"static of no class", "expect static Nope.x == 1\n", "t.scn:1: expected a behaviour class, got 'Nope'"},
        {"static not bound", "expect static DayCell.day == 1\n", "t.scn:1: expected a static field of DayCell (DaybyABo), got 'day'"},
        {"static of a class that binds none", "expect static Probe.count == 1\n",
         "t.scn:1: expected a static field of Probe (it binds none), got 'count'"},
        {"static, a text for an integer", "expect static Money.money == lots\n", "t.scn:1: expected an integer, got 'lots' for Money.money"},
        {"static, no member", "expect static Money == 1\n", "t.scn:1: expected TYPE.FIELD (a behaviour class and its static field), got 'Money'"},
        {"static, an order for a reference", "expect static Money_kanchox.mk < none\n",
         "t.scn:1: expected == or != for a path to an object with a Money_kanchox, or none, got '<'"},
        {"urls without OP", "expect urls 1\n", "t.scn:1: expected an OP and a number after 'urls'"},
        {"print of something else", "print links intents\n", "t.scn:1: expected nothing more after wallet, settings, log, scene, links, intents or a path, got 'intents'"},
        {"a misspelt condition", "expect visibel Probe\n", "t.scn:1: expected a condition, got 'visibel' (did you mean `visible`?)"},
        {"a misspelt command", "wait-untl money == 0\n", "t.scn:1: expected a command, got 'wait-untl' (did you mean `wait-until`?)"},
        {"nothing near", "zzzzzzzz 1\n", "t.scn:1: expected a command, got 'zzzzzzzz'"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, 2) << c.what;
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

// The same script opens a link and then prints, which also shows that a link is not counted as an
// intent: links stand at 1 while both intent counts stay at 0.
TEST_F(WriterWordsTest, PrintShowsTheLinksTheIntentsAndWhichObjectsAreTemplates) {
    const Result result = run("start\ncall Probe Probe.open \"https://a.example\"\nprint links\nprint intents\nprint scene\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("links opened: 1\n  \"https://a.example\"\n"));
    EXPECT_THAT(result.out, HasSubstr("intents started: 0\nintents failed: 0\n"));
    EXPECT_THAT(result.out, HasSubstr("  Mould (template)\n    Part  [Probe]\n"));
    // The line break right after the name matters: a template mark or a component list behind
    // Crate would break the match.
    EXPECT_THAT(result.out, HasSubstr("  Crate\n"));
}

TEST_F(WriterWordsTest, PrintIntentsListsEachShareTheGameStarted) {
    // The main menu's share button starts one send intent at the end of the frame that handles it.
    const Result result = run("start MainMenu\nframes 1\npress Canvas/Share\nprint intents\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The match stops after the content type, so whatever else the line says about the share is
    // left open.
    EXPECT_THAT(result.out, HasSubstr("intents started: 1\n  android.intent.action.SEND (text/plain)"));
}

// The note warns that a condition may hold merely because nothing has started yet. The help button
// is visible at frame 0 and hidden one frame later, and after the load the first frame brings
// ToCity in while its hooks still wait for the next.
TEST_F(WriterWordsTest, AConditionCheckedBeforeTheScenesFirstFrameSaysSo) {
    // The opening's start hook hides its help button at frame 1; before it, the button shows.
    const Result result = run("start Opening\nwait-until visible Canvas/HelpButton\nframes 1\nexpect hidden Canvas/HelpButton\n"
                              "load ToCity\nframes 1\nexpect scene == ToCity\nframes 1\nexpect scene == ToCity\n",
                              true);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("held after 0 frames, frame 0, 0.00 s (before Opening's first frame: no start-up hook has run yet)\n"));
    EXPECT_THAT(result.out, HasSubstr("  expect hidden Canvas/HelpButton           ok\n"));
    // Two frames at 60 a second are 0.033 s, shown as 0.03. The text runs on into the next step,
    // so an extra line between them would fail the match.
    EXPECT_THAT(result.out, HasSubstr("  frames 1                                  frame 2, 0.03 s\n"
                                      "  expect scene == ToCity                    ok (before ToCity's first frame: no start-up hook has run yet)\n"
                                      "  frames 1 "));
    // The line ends straight after ok, which proves that the note is gone once ToCity has had its
    // first frame.
    EXPECT_THAT(result.out, HasSubstr("  expect scene == ToCity                    ok\nt.scn: every expectation held\n"));
}

// At 60 frames a second the first step gives 1.00 s on both clocks. With a scale of 3, wait 1 runs
// 60 more frames: real time reaches 2.00 s and game time 1 + 3 = 4.00 s. Waiting by game time
// would have taken 20 frames.
TEST_F(WriterWordsTest, TheTimeColumnGivesRealAndGameTimeWhenTheyPart) {
    const Result result = run("start\nframes 60\ntimescale 3\nwait 1\ntimescale 1\nframes 1\n", true);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  frames 60                                 frame 60, 1.00 s\n"));
    EXPECT_THAT(result.out, HasSubstr("  wait 1                                    frame 120, 2.00 s real, 4.00 s game\n"));
    // Putting the scale back to 1 does not bring the clocks together again, so both figures stay;
    // one frame adds 0.017 s to each.
    EXPECT_THAT(result.out, HasSubstr("  frames 1                                  frame 121, 2.02 s real, 4.02 s game\n"));
}

// The mark in the narration and the final verdict are separate. An error line is flagged when it
// is written, but a later 'error has' can still cover it and the script passes; if none does, the
// script ends with 1 and names the line of the step that wrote it.
TEST_F(WriterWordsTest, AnErrorLineIsFlaggedAtTheStepThatWroteIt) {
    const Result covered = run("start\ncall Probe Probe.fail\nframes 1\nexpect error has \"on purpose\"\n", true);
    EXPECT_EQ(covered.status, 0) << covered.err;
    EXPECT_THAT(covered.out, HasSubstr("  call Probe Probe.fail\n"
                                       "    ! an error line no 'error has' expects yet: [frame 0, 0.00 s] error: Probe failed on purpose\n"
                                       "  frames 1 "));
    const Result uncovered = run("start\nframes 1\ncall Probe Probe.fail\nframes 1\n", true);
    EXPECT_EQ(uncovered.status, 1);
    EXPECT_EQ(uncovered.err, "t.scn:3: an error line that no 'error has' expected: [frame 1, 0.02 s] error: Probe failed on purpose\n");
}

// Walks the language's own tables, so a word added without help fails here by name and the test
// needs no new row. The flag tells help which table is meant, which matters because words such as
// setting and tag are both a command and a condition.
TEST(WordsTest, EveryStandardWordHasALineOfHelp) {
    const Language language = Language::standard();
    for (const auto& [name, def] : language.commands()) {
        EXPECT_THAT(language.help(name, false), ::testing::StartsWith(name)) << "command " << name;
    }
    for (const auto& [name, def] : language.conditions()) {
        EXPECT_THAT(language.help(name, true), ::testing::StartsWith(name)) << "condition " << name;
    }
}

}  // namespace
}  // namespace cityline::testing
