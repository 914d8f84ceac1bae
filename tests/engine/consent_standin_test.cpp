/*
 * Drives the simulated consent service through its public calls: an update decides the status, a
 * load delivers a form, and a shown form stays up until an answer is given. The calls only queue
 * work for the service's dispatcher thread, so the tests call drain() before they read what a
 * callback wrote. Tests built on a table of rows create a fresh service per row, so one case can't
 * colour the next. The threads test chains the steps from inside their own callbacks, and the
 * storage tests reopen a temporary folder to act as a later launch.
 */
#include "engine/standins/consent_standin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/temp_folder.hpp"
#include "tests/engine/service_test_support.hpp"

namespace {

using engine::ConsentAnswer;
using engine::ConsentStandin;
using engine::ConsentStep;
using platform::ConsentError;
using platform::ConsentForm;
using platform::ConsentStatus;

// RecordsTheRequestParameters compares the recorded request with these same values, so a change
// here has to be repeated there.
platform::ConsentRequestParameters eeaRequest() {
    platform::ConsentRequestParameters parameters;
    parameters.tagForUnderAgeOfConsent = false;
    parameters.debugSettings.geography = platform::DebugGeography::EEA;
    parameters.debugSettings.testDeviceIds = {"0b9c7f3e-1d2a-4c5b-8e6f-7a8b9c0d1e2f"};
    return parameters;
}

// A null error is how the service reports success, which is why "none" is the expected text of a
// step that worked.
std::string textOf(const std::shared_ptr<const ConsentError>& error) { return error ? error->text() : "none"; }

class ConsentStandinTest : public ::testing::Test {
protected:
    // Runs an update and returns the error text it reported ("none" on success).
    std::string update() {
        // This text survives only when the callback never ran, so a lost callback can't pass for a
        // success.
        std::string result = "not called";
        // The callback writes to a local by reference, which holds because drain() runs it before
        // this method returns. The helper therefore needs a service without latency: with one set,
        // drain() returns before the callback is due.
        consent.updateConsentInfo(eeaRequest(), [&result](std::shared_ptr<const ConsentError> error) { result = textOf(error); });
        consent.drain();
        return result;
    }

    // After a failed load the form is null and the error has text; after a good one the error
    // reads "none". A callback that never ran leaves a null form with "not called".
    struct Loaded {
        std::shared_ptr<ConsentForm> form;
        std::string error = "not called";
    };
    Loaded load() {
        Loaded loaded;
        consent.loadConsentForm([&loaded](std::shared_ptr<ConsentForm> form, std::shared_ptr<const ConsentError> error) {
            loaded.form = std::move(form);
            loaded.error = textOf(error);
        });
        consent.drain();
        return loaded;
    }

    // Shows the form; the dismissed callback records its error text and the status it saw.
    void show(ConsentForm& form) {
        // Without a queued answer the form stays open, drain() returns, and this callback runs in
        // some later drain(). It therefore captures the fixture and not a local of show().
        form.show([this](std::shared_ptr<const ConsentError> error) {
            // Reading the status inside the callback checks that the user's answer is already
            // applied when the dismissal is reported.
            record.add("dismissed: " + textOf(error) + ", status " + statusName(consent.consentStatus()));
        });
        consent.drain();
    }

    static std::string statusName(ConsentStatus status) {
        switch (status) {
            case ConsentStatus::Undetermined: return "undetermined";
            case ConsentStatus::NotRequired: return "not required";
            case ConsentStatus::Required: return "required";
            case ConsentStatus::Obtained: return "obtained";
        }
        // Reached only by a value outside the enumerators. Leaving out a default case lets a
        // compiler that checks enum switches point at a missing one.
        return "?";
    }

    // Googletest builds a new fixture for each test, so the status, queued answers and recorded
    // events start afresh.
    ConsentStandin consent;
    cityline_test::CallbackRecord record;
};

TEST_F(ConsentStandinTest, StatusIsUndeterminedUntilAnUpdateDecidesIt) {
    struct Row {
        const char* name;
        bool required;
        bool obtainedBefore;  // the user gave consent on an earlier form
        ConsentStatus status;
    };
    const Row rows[] = {
        {"required", true, false, ConsentStatus::Required},
        {"not required", false, false, ConsentStatus::NotRequired},
        {"required, consent already given", true, true, ConsentStatus::Obtained},
        {"no longer required", false, true, ConsentStatus::NotRequired},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsentStandin service;
        EXPECT_EQ(service.consentStatus(), ConsentStatus::Undetermined);
        // Brings the service to Obtained by the normal route. The answer is queued before any form
        // exists, so the form shown from the load callback finds it waiting and one drain()
        // carries the whole chain through.
        if (row.obtainedBefore) {
            service.updateConsentInfo(eeaRequest(), [](auto) {});
            service.answerNextForm(ConsentAnswer::Obtain);
            service.loadConsentForm([](std::shared_ptr<ConsentForm> form, auto) { form->show([](auto) {}); });
            service.drain();
            ASSERT_EQ(service.consentStatus(), ConsentStatus::Obtained);
        }
        // Undetermined for the rows without earlier consent, Obtained for the others. In the last
        // row the status stays Obtained after setRequired(false) and turns to NotRequired only
        // with the next update.
        const ConsentStatus before = service.consentStatus();
        service.setRequired(row.required);
        EXPECT_EQ(service.consentStatus(), before) << "steering alone decides nothing";
        service.updateConsentInfo(eeaRequest(), [](auto) {});
        service.drain();
        EXPECT_EQ(service.consentStatus(), row.status);
    }
}

TEST_F(ConsentStandinTest, RecordsTheRequestParameters) {
    EXPECT_EQ(update(), "none");
    const auto updates = consent.updates();
    // Fatal on purpose: the checks below index the first element.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].tagForUnderAgeOfConsent);
    EXPECT_EQ(updates[0].debugSettings.geography, platform::DebugGeography::EEA);
    EXPECT_EQ(updates[0].debugSettings.testDeviceIds,
              (std::vector<std::string>{"0b9c7f3e-1d2a-4c5b-8e6f-7a8b9c0d1e2f"}));
}

// A form is reported only when one is available and an update has completed. In the third row a
// form is available but no update ran, so the load fails with the same code 3 as for a user who
// has no form.
TEST_F(ConsentStandinTest, FormAvailabilityIsKnownAfterAnUpdate) {
    struct Row {
        const char* name;
        bool available;
        bool updated;
        bool reported;
        std::string loadError;
    };
    const std::string noForm = "Consent form load failed (code 3): no consent form is available for this user.";
    const Row rows[] = {
        {"available", true, true, true, "none"},
        {"no form for this user", false, true, false, noForm},
        {"before any update", true, false, false, noForm},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsentStandin service;
        service.setFormAvailable(row.available);
        if (row.updated) {
            service.updateConsentInfo(eeaRequest(), [](auto) {});
            service.drain();
        }
        EXPECT_EQ(service.isConsentFormAvailable(), row.reported);
        std::string error = "not called";
        bool gotForm = false;
        service.loadConsentForm([&](std::shared_ptr<ConsentForm> form, std::shared_ptr<const ConsentError> failed) {
            gotForm = form != nullptr;
            error = textOf(failed);
        });
        service.drain();
        EXPECT_EQ(error, row.loadError);
        EXPECT_EQ(gotForm, row.loadError == "none");
        // A load counts as soon as it is attempted: the two rows that fail with code 3 also give
        // 1.
        EXPECT_EQ(service.formLoads(), 1);
    }
}

// Runs the chain twice after one failNext(): the first run has to fail at the chosen step and the
// second has to pass, which shows that the failure is used up by one attempt.
TEST_F(ConsentStandinTest, EachStepCanFailOnce) {
    struct Row {
        const char* name;
        ConsentStep step;
        std::string error;
    };
    const Row rows[] = {
        {"update", ConsentStep::Update,
         "Consent update failed (code 1): the consent information could not be requested."},
        {"load", ConsentStep::Load, "Consent form load failed (code 2): the form could not be loaded."},
        {"show", ConsentStep::Show, "Consent form show failed (code 4): the form could not be presented."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsentStandin service;
        std::vector<std::string> errors;  // written on the dispatcher, read after drain()
        auto note = [&errors](std::shared_ptr<const ConsentError> error) { errors.push_back(textOf(error)); };
        auto runChain = [&] {
            service.updateConsentInfo(eeaRequest(), note);
            service.drain();
            // Filled on the dispatcher and read here after drain(). It stays empty when the load
            // fails, so the show step is then skipped and adds no entry.
            std::vector<std::shared_ptr<ConsentForm>> forms;
            service.loadConsentForm([&](std::shared_ptr<ConsentForm> form, std::shared_ptr<const ConsentError> error) {
                note(error);
                if (form) forms.push_back(form);
            });
            service.drain();
            // When the load failed no form uses this answer, so it stays queued into the second
            // run. That does no harm here because both runs queue the same Dismiss.
            service.answerNextForm(ConsentAnswer::Dismiss);
            for (auto& form : forms) form->show(note);
            service.drain();
        };
        service.failNext(row.step);
        runChain();
        runChain();
        // A run notes one text per step reached. With Update failing, the first run notes code 1
        // and then a failed load, as no update has succeeded: 2 entries. With Load failing it
        // notes "none" and code 2: also 2. With Show failing it reaches all three steps: 3. The
        // second run adds 3, giving 5, 5 and 6.
        ASSERT_EQ(errors.size(), row.step == ConsentStep::Show ? 6u : 5u);
        const std::vector<std::string> failing(errors.begin(), errors.begin() + (row.step == ConsentStep::Show ? 3 : 2));
        const std::vector<std::string> clean(errors.begin() + static_cast<long>(failing.size()), errors.end());
        EXPECT_EQ(std::count(failing.begin(), failing.end(), row.error), 1) << "the step fails on its first run";
        EXPECT_EQ(std::count(clean.begin(), clean.end(), "none"), 3) << "and succeeds on the next";
    }
}

// Closing the form is not an error: both answers report "none", and only the status tells them
// apart.
TEST_F(ConsentStandinTest, TheUserAnswersTheForm) {
    struct Row {
        const char* name;
        ConsentAnswer answer;
        std::string dismissed;
    };
    const Row rows[] = {
        {"gives consent", ConsentAnswer::Obtain, "dismissed: none, status obtained"},
        {"closes the form", ConsentAnswer::Dismiss, "dismissed: none, status required"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConsentStandin service;
        cityline_test::CallbackRecord seen;
        service.updateConsentInfo(eeaRequest(), [](auto) {});
        // Showing from inside the load callback queues further work on the service's own thread;
        // the single drain() below covers it too.
        service.loadConsentForm([&](std::shared_ptr<ConsentForm> form, auto) {
            form->show([&](std::shared_ptr<const ConsentError> error) {
                seen.add("dismissed: " + textOf(error) + ", status " + statusName(service.consentStatus()));
            });
        });
        service.drain();
        // drain() returns although the form is still open, so a form waiting for its user doesn't
        // count as outstanding work.
        EXPECT_TRUE(service.formShowing()) << "no answer yet: the form stays on the screen";
        EXPECT_TRUE(seen.events().empty());

        // This answer arrives while the form is already showing and goes to that form; other tests
        // queue the answer first.
        service.answerNextForm(row.answer);
        service.drain();
        EXPECT_FALSE(service.formShowing());
        EXPECT_EQ(seen.events(), (std::vector<std::string>{row.dismissed}));
        EXPECT_EQ(service.dismissals(), 1);
    }
}

// Answers are used in the order given: the first form takes Dismiss, the second takes Obtain, and
// the third finds the queue empty. Loading still delivers a form after consent was obtained, which
// the third round relies on.
TEST_F(ConsentStandinTest, AnswersGivenAheadAreUsedOnePerForm) {
    consent.answerNextForm(ConsentAnswer::Dismiss);
    consent.answerNextForm(ConsentAnswer::Obtain);
    EXPECT_EQ(update(), "none");
    for (int i = 0; i < 3; ++i) {
        Loaded loaded = load();
        ASSERT_TRUE(loaded.form);
        show(*loaded.form);
    }
    EXPECT_EQ(record.events(),
              (std::vector<std::string>{"dismissed: none, status required", "dismissed: none, status obtained"}));
    EXPECT_TRUE(consent.formShowing()) << "the third form waits for an answer";
    EXPECT_EQ(consent.pendingAnswers(), 0u);
    // The third show counts although its form is still open, so shows run ahead of dismissals by
    // one here.
    EXPECT_EQ(consent.formShows(), 3);
}

// Two forms may be loaded side by side, but only one may be on screen. The second form's refusal
// is recorded first, because the first form reports nothing until its answer arrives. Showing the
// first form again then fails, since it is spent once it has been shown.
TEST_F(ConsentStandinTest, AFormShowsOnceAndOneAtATime) {
    EXPECT_EQ(update(), "none");
    Loaded first = load();
    Loaded second = load();
    ASSERT_TRUE(first.form && second.form);
    show(*first.form);
    show(*second.form);
    consent.answerNextForm(ConsentAnswer::Dismiss);
    consent.drain();
    show(*first.form);
    EXPECT_EQ(record.events(),
              (std::vector<std::string>{
                  "dismissed: Consent form show failed (code 6): another consent form is showing., status required",
                  "dismissed: none, status required",
                  "dismissed: Consent form show failed (code 5): this form has already been shown., status required"}));
}

TEST_F(ConsentStandinTest, CallbacksRunOnTheServiceThreadNeverInsideTheCall) {
    EXPECT_EQ(update(), "none");
    // Loaded before the gate closes, so that the show can be queued together with the update and
    // the load.
    Loaded loaded = load();
    ASSERT_TRUE(loaded.form);
    consent.answerNextForm(ConsentAnswer::Obtain);
    {
        // While the gate holds the dispatcher, an event in the record could only come from the
        // calling thread. The scope ends before drain(), so that the queued callbacks can then
        // run.
        cityline_test::DispatcherGate gate(consent.dispatcher());
        consent.updateConsentInfo(eeaRequest(), [this](auto) { record.add("updated"); });
        consent.loadConsentForm([this](auto, auto) { record.add("loaded"); });
        loaded.form->show([this](auto) { record.add("dismissed"); });
        EXPECT_TRUE(record.events().empty()) << "a callback ran on the caller's thread";
    }
    consent.drain();
    // The callbacks arrive in the order of the calls, across all three kinds of step.
    EXPECT_EQ(record.events(), (std::vector<std::string>{"updated", "loaded", "dismissed"}));
    for (std::thread::id thread : record.threads()) EXPECT_EQ(thread, consent.dispatcher().threadId());
}

TEST_F(ConsentStandinTest, NetworkStepsWaitForTheirLatency) {
    consent.setLatency(1.0);
    consent.updateConsentInfo(eeaRequest(), [this](auto) { record.add("updated"); });
    // Time moves only by these calls: 0.9 is short of the 1.0 latency, and reaching exactly 1.0
    // below is enough.
    consent.advance(0.9);
    consent.drain();
    EXPECT_TRUE(record.events().empty());
    // The status changes when the update completes, not when it is requested.
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Undetermined);
    consent.advanceTo(1.0);
    consent.drain();
    EXPECT_EQ(record.events(), (std::vector<std::string>{"updated"}));
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Required);
}

// The game's consent chain: update, then load and show the form for as long as consent is required,
// all from the service's thread, while the test thread plays the user.
TEST(ConsentStandinThreads, TheChainRunsOnTheServiceThreadWhileTheUserAnswers) {
    // Declared before the service, so the folder is still there while the service is being
    // destroyed.
    engine::TempFolder folder;
    ConsentStandin consent(nullptr, folder.path());  // the answer is kept as it is given
    constexpr int dismissalsBeforeConsent = 200;
    // The counters are atomic because callbacks change them on the service's thread while this
    // function runs on the test's thread.
    std::atomic<int> formsShown{0};
    std::atomic<int> dismissed{0};
    std::atomic<int> errors{0};
    std::atomic<bool> ended{false};

    // Declared empty first because the two lambdas need each other: onShown calls loadForm, and
    // loadForm passes on onShown. It is assigned before the update that starts the chain. Each
    // round goes through the service's queue instead of a nested call, so 200 rounds don't deepen
    // the stack.
    std::function<void()> loadForm;
    auto onShown = [&](std::shared_ptr<const ConsentError> error) {
        if (error) {
            ++errors;
            return;
        }
        ++dismissed;
        loadForm();
    };
    loadForm = [&] {
        consent.loadConsentForm([&](std::shared_ptr<ConsentForm> form, std::shared_ptr<const ConsentError> error) {
            if (error) {
                ++errors;
                return;
            }
            // The way out of the loop: after the form that obtained consent, the chain loads once
            // more and stops here without showing that form.
            if (consent.consentStatus() != ConsentStatus::Required) {
                ended = true;
                return;
            }
            ++formsShown;
            form->show(onShown);
        });
    };
    consent.updateConsentInfo(eeaRequest(), [&](std::shared_ptr<const ConsentError> error) {
        if (!error && consent.isConsentFormAvailable()) loadForm();
    });
    // An answer may arrive before its form is loaded or while it is showing, and both have to
    // work. The two reads in the loop run alongside the service's thread.
    for (int i = 0; i < dismissalsBeforeConsent; ++i) {
        consent.answerNextForm(ConsentAnswer::Dismiss);
        (void)consent.formShowing();
        (void)consent.consentStatus();
    }
    consent.answerNextForm(ConsentAnswer::Obtain);
    // The callbacks keep queueing more work, so the checks below rely on drain() returning only
    // when the chain has run dry.
    consent.drain();

    ASSERT_TRUE(ended);
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(formsShown.load(), dismissalsBeforeConsent + 1);
    EXPECT_EQ(dismissed.load(), dismissalsBeforeConsent + 1);
    EXPECT_EQ(consent.consentStatus(), ConsentStatus::Obtained);
    // 200 dismissed forms and one that gives consent make 201 shown; the last load, which finds
    // consent obtained, makes 202.
    EXPECT_EQ(consent.formLoads(), dismissalsBeforeConsent + 2);
    EXPECT_FALSE(consent.formShowing());
    // The first service is still alive here, so this also shows that the answer is written when it
    // is given and not on destruction.
    EXPECT_EQ(ConsentStandin(nullptr, folder.path()).consentStatus(), ConsentStatus::Obtained) << "the next launch knows";
}

}  // namespace

namespace {

// The user's consent as a later launch on the same storage folder finds it.
TEST(ConsentStandinStorage, ConsentObtainedIsRememberedByTheNextLaunchUntilForgotten) {
    struct Row {
        const char* name;
        ConsentAnswer answer;
        bool forget;                // the app's data is cleared before the next launch
        ConsentStatus atLaunch;     // before any update
        ConsentStatus afterUpdate;  // consent required
    };
    const Row rows[] = {
        {"consent given", ConsentAnswer::Obtain, false, ConsentStatus::Obtained, ConsentStatus::Obtained},
        {"form closed without an answer", ConsentAnswer::Dismiss, false, ConsentStatus::Undetermined, ConsentStatus::Required},
        {"consent given, then the app's data cleared", ConsentAnswer::Obtain, true, ConsentStatus::Undetermined,
         ConsentStatus::Required},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::TempFolder folder;
        {
            ConsentStandin first(nullptr, folder.path());
            first.updateConsentInfo(eeaRequest(), [](auto) {});
            first.answerNextForm(row.answer);
            first.loadConsentForm([](std::shared_ptr<ConsentForm> form, auto) { form->show([](auto) {}); });
            first.drain();
            // Only consent given is kept. Closing the form stores nothing, so the next launch
            // starts undetermined.
            EXPECT_EQ(first.remembersConsent(), row.answer == ConsentAnswer::Obtain);
            if (row.forget) {
                first.forget();
                // Forgetting takes effect at once, with no update or drain() in between.
                EXPECT_EQ(first.consentStatus(), ConsentStatus::Undetermined);
                EXPECT_FALSE(first.remembersConsent());
            }
        }
        // The first service has gone out of scope, so the folder is all that connects the two
        // launches.
        ConsentStandin next(nullptr, folder.path());
        EXPECT_EQ(next.consentStatus(), row.atLaunch);
        next.updateConsentInfo(eeaRequest(), [](auto) {});
        next.drain();
        EXPECT_EQ(next.consentStatus(), row.afterUpdate);
    }
}

TEST(ConsentStandinStorage, TheAnswerOutlivesAPlaceWhereConsentWasNotRequired) {
    engine::TempFolder folder;
    ConsentStandin service(nullptr, folder.path());
    service.updateConsentInfo(eeaRequest(), [](auto) {});
    service.answerNextForm(ConsentAnswer::Obtain);
    service.loadConsentForm([](std::shared_ptr<ConsentForm> form, auto) { form->show([](auto) {}); });
    service.drain();
    // An update that finds consent not required hides the stored answer without erasing it: the
    // status goes from Obtained to NotRequired and back to Obtained, with no second form.
    service.setRequired(false);
    service.updateConsentInfo(eeaRequest(), [](auto) {});
    service.drain();
    EXPECT_EQ(service.consentStatus(), ConsentStatus::NotRequired);
    service.setRequired(true);
    service.updateConsentInfo(eeaRequest(), [](auto) {});
    service.drain();
    EXPECT_EQ(service.consentStatus(), ConsentStatus::Obtained);
}

TEST(ConsentStandinStorage, TheServiceKeepsItsOwnFileAndReadsAnythingElseAsNoAnswer) {
    engine::TempFolder folder;
    const std::filesystem::path file = folder.path() / ConsentStandin::storageFile;
    {
        ConsentStandin service(nullptr, folder.path());
        service.updateConsentInfo(eeaRequest(), [](auto) {});
        service.answerNextForm(ConsentAnswer::Obtain);
        service.loadConsentForm([](std::shared_ptr<ConsentForm> form, auto) { form->show([](auto) {}); });
        service.drain();
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    // Keeps the first three bytes, so the file exists but its content is incomplete. Such a file
    // must read as no answer, never as consent.
    std::filesystem::resize_file(file, 3);  // a torn file: "obt"
    ConsentStandin after(nullptr, folder.path());
    EXPECT_EQ(after.consentStatus(), ConsentStatus::Undetermined);
    // Forgetting removes the file even when its content could not be read as an answer.
    after.forget();
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
