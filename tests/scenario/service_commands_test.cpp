// The scenario words of the service stand-ins, over the shipped scenes: malformed lines stop with
// status 2 and the line, a user acting on an ad that is not there and conditions that do not hold
// fail with status 1, and every steering word reaches its stand-in from the next frame on, for the
// rest of the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"

namespace {

using engine::scenario::Language;
using engine::scenario::Runner;
using engine::scenario::RunnerOptions;
using ::testing::HasSubstr;

// What one script left behind. The status starts at -1, which no test here expects, so a result
// that was never filled cannot pass for a success.
struct Result {
    int status = -1;
    std::string err;
    // The game's log lines, kept apart from err so that the errors in them can be counted without
    // the runner's own messages.
    std::string log;

    // The text up to the first newline. With no newline, find gives npos and substr returns the
    // whole text, so an empty err gives an empty string.
    std::string firstError() const { return err.substr(0, err.find('\n')); }
};

// GoogleTest builds a fresh fixture for each test, so the registry is filled once per test and
// used by the runs inside it. Each run has a Runner and streams of its own.
class ServiceWordsTest : public ::testing::Test {
protected:
    ServiceWordsTest() {
        game::registerAll(registry);
        engine::registerKits(registry);
    }

    // Plays a script under the name t.scn, which is why the expected messages begin with it. A
    // script that fails is not yet a failed test: the status and the texts are handed back for the
    // caller to judge.
    Result run(const std::string& script) {
        std::ostringstream out;
        std::ostringstream err;
        std::ostringstream log;
        RunnerOptions options;
        // The scenes come from the directory CITYLINE_SCENES_DIR names, and a plain `start` opens
        // the game's first scene.
        options.engine.scenesDir = CITYLINE_SCENES_DIR;
        options.engine.firstScene = game::kFirstScene;
        options.narrate = false;
        // The options hold the addresses of local streams, so the streams must outlive the runner.
        // They do because they are declared before it, and locals are destroyed in reverse order.
        options.out = &out;
        options.err = &err;
        options.log = &log;
        Runner runner(registry, Language::standard(), {}, options);
        Result result;
        // The streams are copied after runText has returned; copied earlier they would lack what
        // the script wrote.
        result.status = runner.runText("t.scn", script);
        result.err = err.str();
        result.log = log.str();
        return result;
    }

    // Filled by the constructor and handed to the runner of each run, so the rows of a table are
    // played against the same registrations.
    platform::Registry registry;
};

// Counts without overlap, since the search goes on behind each match: "aa" in "aaaa" is found at 0
// and at 2, which gives 2. The part must hold at least one character, as its length is what moves
// the search forward.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// One row of a table. The line may hold several script lines joined by newlines, and then the last
// of them is the one expected to stop the run.
struct Case {
    const char* line;
    const char* message;  // what follows "t.scn:2: "
};

TEST_F(ServiceWordsTest, AMalformedServiceLineExitsTwoNamingTheLineAndWhatWasExpected) {
    // The rows try a command word alone, a wrong second word, a missing or wrong value, and a word
    // too many. The part after "after" repeats the words accepted so far, as in 'ads reward coins
    // 10'. A quoted word is no keyword, so "on" and "never" in quotes are refused and shown with
    // their quotes.
    const Case cases[] = {
        {"ads", "expected fill, latency, open-fails, close, reward, response-info, expiry or expire after 'ads'"},
        {"ads fil on", "expected fill, latency, open-fails, close, reward, response-info, expiry or expire, got 'fil'"},
        {"ads fill", "expected on or off after 'ads fill'"},
        {"ads fill yes", "expected on or off, got 'yes'"},
        {"ads fill \"on\"", "expected on or off, got \"on\""},
        {"ads fill on off", "expected nothing more after 'ads fill on', got 'off'"},
        {"ads latency", "expected a duration in seconds after 'ads latency'"},
        {"ads latency -1", "expected a duration in seconds (zero or more), got '-1'"},
        {"ads latency 1s", "expected a duration in seconds (zero or more), got '1s'"},
        {"ads open-fails", "expected on or off after 'ads open-fails'"},
        {"ads close now", "expected nothing more after 'ads close', got 'now'"},
        {"ads reward coins", "expected a reward type and an amount after 'ads reward'"},
        {"ads reward coins ten", "expected an amount (a number), got 'ten'"},
        {"ads reward coins 10 20", "expected nothing more after 'ads reward coins 10', got '20'"},
        {"ads response-info", "expected on or off after 'ads response-info'"},
        {"ads response-info none", "expected on or off, got 'none'"},
        {"ads expiry", "expected a duration in seconds or never after 'ads expiry'"},
        {"ads expiry -5", "expected a duration in seconds (zero or more) or never, got '-5'"},
        {"ads expiry 1h", "expected a duration in seconds (zero or more) or never, got '1h'"},
        {"ads expiry \"never\"", "expected a duration in seconds (zero or more) or never, got \"never\""},
        {"ads expire now", "expected nothing more after 'ads expire', got 'now'"},
        {"consent", "expected required, not-required, form, answer, fail or forget after 'consent'"},
        {"consent maybe", "expected required, not-required, form, answer, fail or forget, got 'maybe'"},
        {"consent forget all", "expected nothing more after 'consent forget', got 'all'"},
        {"consent required now", "expected nothing more after 'consent required', got 'now'"},
        {"consent form", "expected on or off after 'consent form'"},
        {"consent answer", "expected obtain or dismiss after 'consent answer'"},
        {"consent answer yes", "expected obtain or dismiss, got 'yes'"},
        {"consent fail save", "expected update, load or show, got 'save'"},
        {"consent fail load show", "expected nothing more after 'consent fail load', got 'show'"},
        {"android", "expected start-fails after 'android'"},
        {"android no-app on", "expected start-fails, got 'no-app'"},
        {"android start-fails", "expected on or off after 'android start-fails'"},
        {"android start-fails on off", "expected nothing more after 'android start-fails on', got 'off'"},
        {"expect intents failed", "expected an OP and a number after 'intents failed'"},
        {"expect intents failed == one", "expected a whole number, got 'one'"},
        {"platform", "expected android or editor after 'platform'"},
        {"platform ios", "expected android or editor, got 'ios'"},
        {"timescale", "expected a time scale"},
        {"timescale -1", "expected a time scale from 0 to 1000000, got '-1'"},
        {"timescale 2000000", "expected a time scale from 0 to 1000000, got '2000000'"},
        {"expect intents", "expected an OP and a number after 'intents'"},
        {"expect intents = 1", "expected an OP (==, !=, <, <=, >, >=), got '='"},
        {"expect intents == one", "expected a whole number, got 'one'"},
        {"expect ad", "expected showing after 'ad'"},
        {"expect ad shown interstitial", "expected showing, got 'shown'"},
        {"expect ad showing banner", "expected interstitial, rewarded or none, got 'banner'"},
        {"expect banner shown", "expected visible or hidden, got 'shown'"},
        {"expect consent", "expected loads, shows or form after 'consent'"},
        {"expect consent shows", "expected an OP and a number after 'consent shows'"},
        {"expect consent form open", "expected visible or hidden, got 'open'"},
        {"wait-until consent loads >= x max 1", "expected a whole number, got 'x'"},
    };
    for (const Case& c : cases) {
        // The std::string has to come first, because + does not join two C strings.
        const Result result = run(std::string("start\n") + c.line + "\n");
        EXPECT_EQ(result.status, 2) << c.line;
        // The whole first line has to match, not just its start, so a lost or added word in the
        // message shows up.
        EXPECT_EQ(result.firstError(), std::string("t.scn:2: ") + c.message) << c.line;
    }
    // Steering belongs to a run, whose world holds the stand-ins.
    for (const char* line :
         {"ads fill off", "consent answer obtain", "consent forget", "ads expire", "android start-fails on", "platform editor",
          "expect intents == 0", "expect banner hidden"}) {
        const Result result = run(std::string(line) + "\n");
        EXPECT_EQ(result.status, 2) << line;
        EXPECT_EQ(result.firstError(), "t.scn:1: expected a run going: `start` comes first") << line;
    }
}

// These lines are well formed; what stops them is the state of the run, which gives status 1 where
// the table above gives 2. In a row of several lines, those before the last have to succeed, since
// they bring about the state the last one trips over.
TEST_F(ServiceWordsTest, ActingOnAnAdThatIsNotThereAndConditionsThatDoNotHoldExitOne) {
    // A reward can be earned once per showing, so the second of two equal reward lines is the one
    // refused. An ad that fails to open is not on the screen, so there is nothing to close. One
    // dismissal brings the form up again within three frames, which takes the shows from 1 to 2
    // and makes `!= 2` fail.
    const Case cases[] = {
        {"ads close", "expected a full-screen ad showing to close, got none"},
        {"ads reward coins 10", "expected a rewarded ad showing, got none"},
        {"call persistent:Ads Ad.AdShow\nads reward coins 10", "expected a rewarded ad showing, got an interstitial"},
        {"call persistent:Ads Ad.AdReward\nads reward coins 10\nads reward coins 10",
         "expected a rewarded ad showing, got one whose reward was already earned"},
        {"ads open-fails on\ncall persistent:Ads Ad.AdShow\nframes 1\nexpect error has \"failed to open\"\nads close",
         "expected a full-screen ad showing to close, got none"},
        {"expect intents == 1", "expected intents == 1, got 0"},
        {"android start-fails on\npress Canvas/Share\nexpect error has \"ActivityNotFoundException\"\nexpect intents failed == 0",
         "expected intents failed == 0, got 1"},
        {"expect ad showing rewarded", "expected ad showing rewarded, got none"},
        {"call persistent:Ads Ad.AdReward\nexpect ad showing interstitial", "expected ad showing interstitial, got rewarded"},
        {"expect banner hidden", "expected banner hidden, got visible"},
        {"call persistent:Ads Ad.BannerHide\nexpect banner visible", "expected banner visible, got hidden"},
        {"expect consent form hidden", "expected consent form hidden, got visible"},
        {"consent answer dismiss\nframes 3\nexpect consent shows != 2", "expected consent shows != 2, got 2"},
        {"expect consent loads > 1", "expected consent loads > 1, got 1"},
    };
    // After the ads loaded, the consent form is on the screen waiting for an answer.
    const std::string loaded = "start\nwait 1\n";
    for (const Case& c : cases) {
        const Result result = run(loaded + c.line + "\n");
        EXPECT_EQ(result.status, 1) << c.line;
        // The number of the failing line differs from row to row, so the match begins at the colon
        // behind it.
        EXPECT_THAT(result.firstError(), HasSubstr(std::string(": ") + c.message)) << c.line;
    }
}

// Latency is fixed when a load is asked for. With 2 seconds set before the first frame, the
// interstitial and the banner are not there after 1.5 seconds but are by 2.1 (1.5 + 0.6). With
// latency 0 the reload after the failed show is done within 0.1 seconds, and the count of 2 for
// "is_loaded = true" covers the first load and this one.
TEST_F(ServiceWordsTest, AdsSteeringReachesTheNetworkFromTheNextFrame) {
    // The game resumes one frame after the closing: right after `ads close` the time scale is
    // still 0. `ads fill off` has to come before that frame runs, or the reload set off by the
    // closing would find an ad. The rewarded ad can still be shown with fill off because it was
    // loaded earlier. Its 2.5 "gold bars" reach the log as given, while the money becomes 5000.
    const Result result = run(R"(
        start
        # The first frame asks for every ad; each load takes the latency of that moment.
        ads latency 2
        wait 1.5
        expect field persistent:Ads Ad.is_loaded == false
        expect banner hidden
        wait 0.6
        expect field persistent:Ads Ad.is_loaded == true
        expect banner visible
        call persistent:Ads Ad.BannerHide
        expect banner hidden
        call persistent:Ads Ad.BannerShow
        expect banner visible

        # A show that fails to open never pauses the game, and the reload comes at once.
        ads latency 0
        ads open-fails on
        call persistent:Ads Ad.AdShow
        expect ad showing none
        frames 1
        expect error has "Interstitial ad failed to open full screen content with error : "
        expect timescale == 1
        ads open-fails off
        wait-until log count "is_loaded = true" == 2 max 0.1

        # The user closes the ad; the reload asked for in that frame finds no fill.
        call persistent:Ads Ad.AdShow
        expect ad showing interstitial
        frames 1
        expect timescale == 0
        ads fill off
        ads close
        expect ad showing none
        expect timescale == 0
        frames 1
        expect timescale == 1
        frames 1
        expect error has "interstitial ad failed to load an ad with error : "
        call persistent:Ads Ad.AdShow
        expect ad showing none

        # The reward of any type and amount pays the game's fixed coins.
        call persistent:Ads Ad.ShowRewardedAd
        expect ad showing rewarded
        ads reward "gold bars" 2.5
        frames 1
        expect money == 5000
        expect log has "Rewarded ad rewarded the user. Type: gold bars, amount: 2.5."
        ads close
        frames 1
        expect ad showing none
        expect timescale == 1
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The chain runs update, load, show, and the two counters tell where it stopped. With no form they
// stay at 0 and 0, with a form loaded but not required they are 1 and 0, and with a form waiting
// on the screen 1 and 1.
TEST_F(ServiceWordsTest, ConsentSteeringDecidesHowFarTheChainGoes) {
    struct ConsentCase {
        const char* what;
        // Script lines put right behind `start`, before a frame has run, so they are in force when
        // the chain begins. An empty text leaves the defaults.
        const char* steering;
        int loads;
        int shows;
        const char* form;   // visible or hidden at the end
        const char* error;  // the one error line's start, or empty
    };
    // The three answers are given in advance and used one per showing. With dismiss, dismiss,
    // obtain the form is loaded and shown, then loaded and shown again after each of the two
    // dismissals, and loaded once more after the last answer without being shown: 4 loads and 3
    // shows.
    const ConsentCase cases[] = {
        {"by default consent is required and the form waits for an answer", "", 1, 1, "visible", ""},
        {"no form ends the chain after the update", "consent form off", 0, 0, "hidden", ""},
        {"a form not required is loaded, not shown", "consent not-required", 1, 0, "hidden", ""},
        {"each dismissal shows the form again until consent is obtained",
         "consent answer dismiss\nconsent answer dismiss\nconsent answer obtain", 4, 3, "hidden", ""},
        {"a failed update", "consent fail update", 0, 0, "hidden", "Consent update failed"},
        {"a failed load", "consent fail load", 1, 0, "hidden", "Consent form load failed"},
        {"a failed show", "consent fail show", 1, 1, "hidden", "Consent form show failed"},
    };
    for (const ConsentCase& c : cases) {
        // Twenty frames are enough for the longest row, with its four loads and three shows, to
        // come to rest. An empty steering leaves a blank line, which holds no command.
        std::string script = std::string("start\n") + c.steering + "\nframes 20\n";
        script += "expect consent loads == " + std::to_string(c.loads) + "\n";
        script += "expect consent shows == " + std::to_string(c.shows) + "\n";
        script += std::string("expect consent form ") + c.form + "\n";
        // The first character tells an empty text from a filled one: in "" it is the terminating
        // zero, and then the script asks for no error.
        if (*c.error) script += std::string("expect error has \"") + c.error + "\"\n";
        const Result result = run(script);
        // The expectations inside the script do the checking, so status 0 means that the counts
        // and the form were right. Otherwise err says which one was not, and is added to the
        // failure.
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
        // The script looks for the text of the expected error; the count makes sure that it is the
        // only one, and that the rows without an error log none.
        EXPECT_EQ(occurrences(result.log, "] error: "), *c.error ? 1 : 0) << c.what << "\n" << result.log;
    }
}

// Calling Share.ShareTo directly leaves the count at 0 until a frame has run, while after `press`
// the very next line already sees the new count. In the editor a press starts nothing and
// Share.isProcessing is false afterwards. Back on android the count goes from 2 to 3 and not to 4,
// so the press in the editor was not kept for later.
TEST_F(ServiceWordsTest, TheIntentIsStartedAtTheEndOfTheFrameAndNotInTheEditor) {
    const Result result = run(R"(
        start
        expect intents == 0
        call Canvas/Share Share.ShareTo
        expect intents == 0
        frames 1
        expect intents == 1
        press Canvas/Share
        expect intents == 2
        platform editor
        press Canvas/Share
        expect intents == 2
        expect field Canvas/Share Share.isProcessing == false
        platform android
        press Canvas/Share
        expect intents == 3
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Three defaults are changed and their effects checked: no intent is started, no consent form is
// loaded and the ads fail to load. No steering follows `restart`, yet the same press and wait then
// give an intent, a form load and a loaded ad.
TEST_F(ServiceWordsTest, SteeringLastsForTheRunAndANewRunStartsFromTheDefaults) {
    const Result result = run(R"(
        start
        platform editor
        consent form off
        ads fill off
        press Canvas/Share
        expect intents == 0
        wait 1
        expect consent loads == 0
        expect error has "failed to load an ad"
        restart
        press Canvas/Share
        expect intents == 1
        wait 1
        expect consent loads == 1
        expect field persistent:Ads Ad.is_loaded == true
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The waits count seconds that the time scale does not touch, or `wait 2` at scale 0 would never
// end. The timer stays at 50 during that wait, loses 2 in one second at scale 2, which gives 48,
// and 1 in one second at scale 1, which gives 47.
TEST_F(ServiceWordsTest, TheTimeScaleCommandSetsHowFastGameTimeRuns) {
    const Result result = run(R"(
        start ToCity
        frames 1
        call Countdown Timer.bt
        timescale 0
        expect timescale == 0
        wait 2
        expect field Countdown Timer.time == 50
        timescale 2
        wait 1
        expect field Countdown Timer.time == 48
        timescale 1
        wait 1
        expect field Countdown Timer.time == 47
    )");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace
