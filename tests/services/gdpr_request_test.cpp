// The consent request, through the engine: the stand-in consent service answers on its own thread,
// the test plays the user and makes steps fail.

#include <gmock/gmock.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/standins/consent_standin.hpp"
#include "services/gdpr_request.hpp"
#include "support/game_fixture.hpp"

namespace {

using engine::ConsentAnswer;
using engine::ConsentStandin;
using engine::ConsentStep;
using engine::LogLevel;

const char* const kConsentScene = R"({"objects": [{"name": "Consent", "components": [{"type": "GDPR_request"}]}]})";

class GdprRequestTest : public cityline::testing::GameTest {
protected:
    ConsentStandin& consent() { return world().consentStandin(); }
    std::vector<std::string> errorLines() {
        std::vector<std::string> errors;
        for (const auto& line : world().engineLog().lines()) {
            if (line.level == LogLevel::Error) errors.push_back(line.text);
        }
        return errors;
    }
    // Enough frames for every step the service can answer to be answered and handled.
    void settle() { game().frames(4); }
};

TEST_F(GdprRequestTest, AsksForTheEeaDebugGeographyWithOneTestDeviceAndNoUnderAgeTag) {
    startWith("Consent", kConsentScene);
    game().frames(1);
    const auto updates = consent().updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].tagForUnderAgeOfConsent);
    EXPECT_EQ(updates[0].debugSettings.geography, platform::DebugGeography::EEA);
    ASSERT_EQ(updates[0].debugSettings.testDeviceIds.size(), 1u);
    EXPECT_TRUE(std::regex_match(updates[0].debugSettings.testDeviceIds[0],
                                 std::regex("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")))
        << updates[0].debugSettings.testDeviceIds[0];
}

struct ChainCase {
    const char* what;
    bool required;
    bool formAvailable;
    std::vector<ConsentAnswer> answers;
    int loads;
    int shows;
    bool stillShowing;
};

TEST_F(GdprRequestTest, TheFormIsShownAgainAfterEachDismissalWhileConsentIsRequired) {
    const ChainCase cases[] = {
        {"no form available ends the chain", true, false, {}, 0, 0, false},
        {"not required: the form is loaded and not shown", false, true, {}, 1, 0, false},
        {"required, unanswered: the form stays up", true, true, {}, 1, 1, true},
        {"required, answered at once", true, true, {ConsentAnswer::Obtain}, 2, 1, false},
        {"required, dismissed twice, then answered", true, true,
         {ConsentAnswer::Dismiss, ConsentAnswer::Dismiss, ConsentAnswer::Obtain}, 4, 3, false},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        startWith("Consent", kConsentScene);
        consent().forget();  // each case on a fresh install: no answer kept from the case before
        consent().setRequired(c.required);
        consent().setFormAvailable(c.formAvailable);
        settle();
        for (ConsentAnswer answer : c.answers) {
            consent().answerNextForm(answer);
            settle();
        }
        EXPECT_EQ(consent().formLoads(), c.loads);
        EXPECT_EQ(consent().formShows(), c.shows);
        EXPECT_EQ(consent().formShowing(), c.stillShowing);
        EXPECT_EQ(consent().dismissals(), static_cast<int>(c.answers.size()));
        EXPECT_EQ(consent().pendingAnswers(), 0u);
        game().frames(20);
        EXPECT_EQ(consent().formLoads(), c.loads) << "the chain has ended, or waits for the user";
        EXPECT_TRUE(errorLines().empty());
        EXPECT_EQ(world().engineLog().lines().size(), 0u) << "the consent request writes only error lines";
    }
}

struct FailureCase {
    ConsentStep step;
    const char* error;
    int loads;
    int shows;
};

TEST_F(GdprRequestTest, AnErrorAtAnyStepWritesOneErrorLineAndEndsTheChain) {
    const FailureCase cases[] = {
        {ConsentStep::Update, "Consent update failed (code 1): the consent information could not be requested.", 0, 0},
        {ConsentStep::Load, "Consent form load failed (code 2): the form could not be loaded.", 1, 0},
        {ConsentStep::Show, "Consent form show failed (code 4): the form could not be presented.", 1, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.error);
        startWith("Consent", kConsentScene);
        consent().failNext(c.step);
        settle();
        EXPECT_EQ(errorLines(), std::vector<std::string>{c.error});
        EXPECT_EQ(consent().formLoads(), c.loads);
        EXPECT_EQ(consent().formShows(), c.shows);
        EXPECT_FALSE(consent().formShowing());
        game().frames(20);
        EXPECT_EQ(consent().formLoads(), c.loads) << "nothing is retried";
        EXPECT_EQ(errorLines().size(), 1u);
    }
}

TEST_F(GdprRequestTest, TheErrorLineIsWrittenOnTheMainLoopInTheNextFrame) {
    startWith("Consent", kConsentScene);
    consent().setLatency(1.0);
    consent().failNext(ConsentStep::Update);
    game().frames(1);  // the update is asked for in the start-up hook
    consent().advance(5.0);  // the service answers now, on its thread, between frames
    consent().drain();
    EXPECT_EQ(world().engineLog().errorCount(), 0u) << "nothing is written from the service's thread";
    game().frames(1);
    ASSERT_EQ(world().engineLog().errorCount(), 1u);
    EXPECT_EQ(world().engineLog().lines().back().frame, world().time().frameCount());
}

TEST_F(GdprRequestTest, ACallbackForARequestWhoseSceneHasGoneDoesNothing) {
    game().addScene("Elsewhere", R"({"objects": [{"name": "Empty"}]})");
    startWith("Consent", kConsentScene);
    consent().setLatency(1.0);
    consent().failNext(ConsentStep::Update);
    game().frames(1);
    world().loadScene("Elsewhere");
    game().frames(2);
    consent().advance(5.0);
    game().frames(2);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// The consent service keeps the user's answer in its own storage in the save folder: a later launch,
// after a quit or after the run died, loads the form once and does not show it, until the app's
// data is cleared.
TEST_F(GdprRequestTest, ConsentGivenOnceIsNotAskedForAgainByLaterLaunches) {
    struct Case {
        const char* name;
        bool kill;    // the run dies instead of quitting
        bool forget;  // the app's data is cleared before the next launch
        int shows;    // in the next launch
    };
    const Case cases[] = {
        {"restart", false, false, 0},
        {"kill, then start", true, false, 0},
        {"app data cleared, then restart", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Session session(registry, {});  // a fresh save folder for each case
        session.addScene("Consent", kConsentScene);
        ASSERT_TRUE(session.start("Consent"));
        session.frames(4);
        ASSERT_TRUE(session.world().consentStandin().formShowing());
        session.world().consentStandin().answerNextForm(ConsentAnswer::Obtain);
        session.frames(4);
        ASSERT_EQ(session.world().consentStandin().consentStatus(), platform::ConsentStatus::Obtained);
        if (c.forget) session.world().consentStandin().forget();
        if (c.kill) {
            session.kill();
            ASSERT_TRUE(session.start("Consent"));
        } else {
            ASSERT_TRUE(session.restart("Consent"));
        }
        session.frames(4);
        ConsentStandin& next = session.world().consentStandin();
        EXPECT_EQ(next.formLoads(), 1);
        EXPECT_EQ(next.formShows(), c.shows);
        EXPECT_EQ(next.formShowing(), c.shows > 0);
        EXPECT_EQ(session.world().engineLog().errorCount(), 0u);
    }
}

}  // namespace
