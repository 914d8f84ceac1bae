/*
 * Plays a consent service whose outcomes are set by its steering calls. Update and load requests
 * become work on the service clock, decided when due and answered by posting the callback to the
 * dispatcher. A loaded form shares a small state object with the core, which keeps the form on the
 * screen until an answer is queued for it. One mutex in the core guards all of this state, so the
 * public methods lock it first and the core's helpers expect it held. A form loads only after an
 * update has succeeded.
 */
#include "engine/standins/consent_standin.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

namespace engine {

namespace consent_detail {

using platform::ConsentError;
using platform::ConsentStatus;

// Owned by the form and, while it is on the screen, by the core too, so the form keeps showing
// even if the caller drops its form object.
struct FormState {
    bool used = false;  // a form is shown once
};

constexpr std::string_view kObtained = "obtained";

struct Core final : TimedCore {
    Core(std::shared_ptr<ServiceDispatcher> dispatcherToUse, std::filesystem::path folder)
        : TimedCore(std::move(dispatcherToUse)), storage(folder.empty() ? folder : folder / ConsentStandin::storageFile) {
        // An empty folder leaves the path empty, which turns off both reading here and writing in
        // remember().
        if (storage.empty()) return;
        std::ifstream in(storage);
        std::string word;
        // A missing file, an empty one or another first word all count as no remembered consent,
        // and the status stays Undetermined.
        if (in >> word && word == kObtained) {
            obtained = true;
            status = ConsentStatus::Obtained;
        }
    }

    // Keeps the answer in the storage file: written whole to a file beside it, then moved over it,
    // so that a run that dies leaves the old answer or the new one. Called with `mutex` held.
    void remember(bool consent) {
        obtained = consent;
        if (storage.empty()) return;
        std::error_code ignored;
        if (!consent) {
            // No consent is stored as no file, so a later start finds nothing to read. A file that
            // is already absent is no error.
            std::filesystem::remove(storage, ignored);
            return;
        }
        std::filesystem::path written = storage;
        written += ".new";
        {
            // The inner scope closes the file before the rename. If the flush fails, the return
            // leaves the previous answer in place.
            std::ofstream out(written, std::ios::trunc);
            out << kObtained << '\n';
            if (!out.flush()) return;
        }
        std::filesystem::rename(written, storage, ignored);
    }

    // Posts the error rather than calling back directly, because callers hold the mutex and a
    // callback may call the service again.
    void fail(const platform::ConsentForm::DismissedCallback& onDismissed, const char* text) {
        dispatcher->post([onDismissed, error = std::make_shared<const ConsentError>(text)] { onDismissed(error); });
    }

    // Gives the waiting answer, if any, to the form on the screen. Called with `mutex` held.
    void answerShowing() {
        // Called both when a form appears and when an answer arrives, so either may come first.
        // One answer is used per form: with Dismiss and Obtain queued, the first form shown is
        // dismissed and the second gets consent.
        if (!showing || answers.empty()) return;
        const ConsentAnswer answer = answers.front();
        answers.pop_front();
        if (answer == ConsentAnswer::Obtain) {
            status = ConsentStatus::Obtained;
            remember(true);
        }
        ++dismissals;
        // Status and screen are settled before the callback is posted, so the callback sees the
        // new status and can show another form.
        showing.reset();
        dispatcher->post([onDismissed = std::move(showingDismissed)] { onDismissed(nullptr); });
        // A moved-from std::function has an unspecified value, so it is cleared explicitly.
        showingDismissed = nullptr;
    }

    const std::filesystem::path storage;  // empty: the answer is kept in memory only
    std::weak_ptr<Core> self;

    bool required = true;
    bool formAvailable = true;
    double latency = 0.0;
    bool failUpdate = false;
    bool failLoad = false;
    bool failShow = false;

    ConsentStatus status = ConsentStatus::Undetermined;
    bool obtained = false;  // the user's consent, remembered across launches
    bool updated = false;  // a successful update has told the service about this user
    std::deque<ConsentAnswer> answers;
    std::shared_ptr<FormState> showing;
    platform::ConsentForm::DismissedCallback showingDismissed;

    std::vector<platform::ConsentRequestParameters> updates;
    int loads = 0;
    int shows = 0;
    int dismissals = 0;
};

class FormStandin final : public platform::ConsentForm {
public:
    explicit FormStandin(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void show(DismissedCallback onDismissed) override {
        const std::shared_ptr<Core> core = core_.lock();
        if (!core) return;
        std::lock_guard lock(core->mutex);
        // Counts each attempt, including those that fail below.
        ++core->shows;
        if (core->failShow) {
            // The form is not marked used here, so the same form can be shown again after this
            // failure.
            core->failShow = false;
            core->fail(onDismissed, "Consent form show failed (code 4): the form could not be presented.");
        } else if (state_->used) {
            // Tested before the check for another form, so showing the form that is already on the
            // screen gives code 5, not code 6.
            core->fail(onDismissed, "Consent form show failed (code 5): this form has already been shown.");
        } else if (core->showing) {
            core->fail(onDismissed, "Consent form show failed (code 6): another consent form is showing.");
        } else {
            state_->used = true;
            core->showing = state_;
            core->showingDismissed = std::move(onDismissed);
            core->answerShowing();
        }
    }

private:
    const std::weak_ptr<Core> core_;
    const std::shared_ptr<FormState> state_ = std::make_shared<FormState>();  // guarded by Core::mutex
};

}  // namespace consent_detail

using consent_detail::Core;
using platform::ConsentError;
using platform::ConsentStatus;

ConsentStandin::ConsentStandin(std::shared_ptr<ServiceDispatcher> dispatcher, std::filesystem::path storageFolder)
    : ConsentStandin(std::make_shared<Core>(std::move(dispatcher), std::move(storageFolder))) {}

// The base takes its copy of the pointer before the member moves from it, since bases are
// initialised first. The weak self reference is set here because no shared pointer to the core
// exists while its own constructor runs.
ConsentStandin::ConsentStandin(std::shared_ptr<Core> core) : TimedStandin(core), core_(std::move(core)) { core_->self = core_; }

ConsentStandin::~ConsentStandin() = default;

void ConsentStandin::updateConsentInfo(const platform::ConsentRequestParameters& parameters, UpdateCallback onDone) {
    std::lock_guard lock(core_->mutex);
    core_->updates.push_back(parameters);
    // A raw pointer, because the work is stored in the core's own clock and a shared pointer there
    // would keep the core alive in a cycle.
    Core* service = core_.get();
    // Runs under the service's lock, from Core::runDue.
    core_->clock.schedule(core_->clock.now() + core_->latency, [service, onDone = std::move(onDone)]() mutable {
        std::shared_ptr<const ConsentError> error;
        // Read when the update completes: with a latency of 0.5, a failure requested 0.2 after the
        // call still hits it. A failed update changes neither the status nor whether a form is
        // available.
        if (service->failUpdate) {
            service->failUpdate = false;
            error = std::make_shared<const ConsentError>(
                "Consent update failed (code 1): the consent information could not be requested.");
        } else {
            service->updated = true;
            if (!service->required) {
                service->status = ConsentStatus::NotRequired;
            } else {
                // Consent survives a spell of not being required: Obtained becomes NotRequired,
                // then Obtained again once an update finds it required.
                service->status = service->obtained ? ConsentStatus::Obtained : ConsentStatus::Required;
            }
        }
        service->dispatcher->post([onDone = std::move(onDone), error = std::move(error)] { onDone(error); });
    });
    // With zero latency the work is already due, so the outcome is decided before this call
    // returns and only the callback is left to the dispatcher.
    core_->runDue();
}

bool ConsentStandin::isConsentFormAvailable() const {
    std::lock_guard lock(core_->mutex);
    return core_->updated && core_->formAvailable;
}

void ConsentStandin::loadConsentForm(FormLoadCallback onLoaded) {
    std::lock_guard lock(core_->mutex);
    ++core_->loads;
    Core* service = core_.get();
    core_->clock.schedule(core_->clock.now() + core_->latency, [service, onLoaded = std::move(onLoaded)]() mutable {
        std::shared_ptr<const ConsentError> error;
        std::shared_ptr<platform::ConsentForm> form;
        if (service->failLoad) {
            // The requested failure is used up by this load even if no form was available anyway.
            service->failLoad = false;
            error = std::make_shared<const ConsentError>("Consent form load failed (code 2): the form could not be loaded.");
        } else if (!service->updated || !service->formAvailable) {
            error = std::make_shared<const ConsentError>(
                "Consent form load failed (code 3): no consent form is available for this user.");
        } else {
            form = std::make_shared<consent_detail::FormStandin>(service->self);
        }
        service->dispatcher->post([onLoaded = std::move(onLoaded), form = std::move(form), error = std::move(error)] {
            onLoaded(form, error);
        });
    });
    core_->runDue();
}

ConsentStatus ConsentStandin::consentStatus() const {
    std::lock_guard lock(core_->mutex);
    return core_->status;
}

void ConsentStandin::setRequired(bool required) {
    std::lock_guard lock(core_->mutex);
    core_->required = required;
}

void ConsentStandin::setFormAvailable(bool available) {
    std::lock_guard lock(core_->mutex);
    core_->formAvailable = available;
}

void ConsentStandin::answerNextForm(ConsentAnswer answer) {
    std::lock_guard lock(core_->mutex);
    core_->answers.push_back(answer);
    core_->answerShowing();
}

void ConsentStandin::failNext(ConsentStep step) {
    std::lock_guard lock(core_->mutex);
    switch (step) {
        case ConsentStep::Update: core_->failUpdate = true; break;
        case ConsentStep::Load: core_->failLoad = true; break;
        case ConsentStep::Show: core_->failShow = true; break;
    }
}

void ConsentStandin::setLatency(double seconds) {
    std::lock_guard lock(core_->mutex);
    // A negative delay counts as zero. Work already scheduled keeps its due time.
    core_->latency = std::max(0.0, seconds);
}

void ConsentStandin::forget() {
    std::lock_guard lock(core_->mutex);
    // Clears the file and the flag but not the record of a successful update, so a form can still
    // be loaded before the next one.
    core_->remember(false);
    core_->status = ConsentStatus::Undetermined;
}

bool ConsentStandin::remembersConsent() const {
    std::lock_guard lock(core_->mutex);
    return core_->obtained;
}

std::vector<platform::ConsentRequestParameters> ConsentStandin::updates() const {
    std::lock_guard lock(core_->mutex);
    return core_->updates;
}

int ConsentStandin::formLoads() const {
    std::lock_guard lock(core_->mutex);
    return core_->loads;
}

int ConsentStandin::formShows() const {
    std::lock_guard lock(core_->mutex);
    return core_->shows;
}

int ConsentStandin::dismissals() const {
    std::lock_guard lock(core_->mutex);
    return core_->dismissals;
}

bool ConsentStandin::formShowing() const {
    std::lock_guard lock(core_->mutex);
    // Turns false as soon as an answer is taken, which can be before the dismissal callback has
    // run.
    return core_->showing != nullptr;
}

std::size_t ConsentStandin::pendingAnswers() const {
    std::lock_guard lock(core_->mutex);
    return core_->answers.size();
}

}  // namespace engine
