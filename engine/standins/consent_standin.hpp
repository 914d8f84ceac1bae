#pragma once
// The headless engine's consent service: it decides whether this user must be asked for consent,
// has a form or not, and plays the user who answers or dismisses the form; tests and scenarios
// steer each of these and can make the next update, form load or form show fail.
//
// Status starts Undetermined; each successful update sets it from the steering: Required (the
// default, as for a device in the European Economic Area) or NotRequired. Consent once obtained
// stays obtained while consent is required. Given a storage folder, the service remembers the
// user's consent there, in a file of its own, as the real service keeps its own storage apart from
// the game's: a later stand-in on the same folder (the next launch) starts with the status Obtained,
// and keeps it through its updates while consent is required. forget() clears it, as clearing the
// app's data does. Callbacks run on the dispatcher's thread, never inside
// the call that caused them; network steps (update, form load) complete after the latency
// (default 0, that is at once) of service time, advanced like the ads stand-in's. All operations
// are safe from any thread.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/standins/service_dispatcher.hpp"
#include "engine/standins/timed_standin.hpp"
#include "platform/consent.hpp"

namespace engine {

namespace consent_detail {
struct Core;
}

// What the user does with a consent form.
enum class ConsentAnswer {
    Obtain,   // gives consent: the status becomes Obtained, then the form is dismissed
    Dismiss,  // closes the form without answering: the status stays as it was
};

enum class ConsentStep { Update, Load, Show };

class ConsentStandin final : public platform::ConsentService, public TimedStandin {
public:
    // Callbacks go to `dispatcher`; with none the stand-in makes a dispatcher of its own.
    // The file in the storage folder that holds the remembered answer.
    static constexpr std::string_view storageFile = "consent-service.txt";

    // With a storage folder, the user's consent is read from and kept in `storageFile` there;
    // without one it lasts as long as the stand-in.
    explicit ConsentStandin(std::shared_ptr<ServiceDispatcher> dispatcher = nullptr,
                            std::filesystem::path storageFolder = {});
    ConsentStandin(const ConsentStandin&) = delete;
    ConsentStandin& operator=(const ConsentStandin&) = delete;
    ~ConsentStandin() override;

    // platform::ConsentService
    void updateConsentInfo(const platform::ConsentRequestParameters& parameters, UpdateCallback onDone) override;
    bool isConsentFormAvailable() const override;
    void loadConsentForm(FormLoadCallback onLoaded) override;
    platform::ConsentStatus consentStatus() const override;

    // Steering.
    void setRequired(bool required);          // what the next updates decide (default required)
    void setFormAvailable(bool available);    // whether there is a form for this user (default on)
    // The user's next answer: given to the form showing now, or else kept for the next form shown.
    // Answers queue up, one per form; a form shown with no answer waiting stays on the screen.
    void answerNextForm(ConsentAnswer answer);
    // The next such step fails with an error (once).
    void failNext(ConsentStep step);
    void setLatency(double seconds);
    // Forgets the user's consent, here and in the storage folder: the status is Undetermined until
    // the next update, which decides afresh.
    void forget();
    // Whether the user's consent is remembered (obtained in this run or an earlier one).
    bool remembersConsent() const;

    // Service time: advance, advanceTo, now, drain and dispatcher, as every timed stand-in has them.

    // What was asked of the service.
    std::vector<platform::ConsentRequestParameters> updates() const;
    int formLoads() const;
    int formShows() const;
    int dismissals() const;  // forms the user closed (with an answer)
    bool formShowing() const;
    std::size_t pendingAnswers() const;

private:
    explicit ConsentStandin(std::shared_ptr<consent_detail::Core> core);

    std::shared_ptr<consent_detail::Core> core_;
};

}  // namespace engine
