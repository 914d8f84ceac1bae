#pragma once
// The user-consent service as the game sees it: it finds out whether this user must be asked for
// advertising consent, and loads and shows the consent form.
//
// Threading: callbacks arrive on a thread of the service (the same dispatcher as the ads service),
// never on the caller's thread and never inside the call that asked for them. Every operation may be
// called from any thread, including from inside a callback.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An error reported by the consent service (a failed update, form load or form show).
class ConsentError {
public:
    explicit ConsentError(std::string text) : text_(std::move(text)) {}
    // The service's description of the error, fit for a log line.
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Where the service pretends the test device is, for testing the consent flow anywhere.
enum class DebugGeography { Disabled, EEA };

struct ConsentDebugSettings {
    DebugGeography geography = DebugGeography::Disabled;
    // The devices on which the debug settings apply, as the service reports their identifiers.
    std::vector<std::string> testDeviceIds;
};

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    ConsentDebugSettings debugSettings;
};

enum class ConsentStatus { Undetermined, NotRequired, Required, Obtained };

class ConsentForm {
public:
    using DismissedCallback = std::function<void(std::shared_ptr<const ConsentError> error)>;

    virtual ~ConsentForm() = default;
    // Presents the form; `onDismissed` runs once the user has closed it (the error is null), or
    // at once with an error when the form could not be shown.
    virtual void show(DismissedCallback onDismissed) = 0;
};

class ConsentService {
public:
    using UpdateCallback = std::function<void(std::shared_ptr<const ConsentError> error)>;
    // Exactly one of the two is set: the form on success, the error on failure.
    using FormLoadCallback =
        std::function<void(std::shared_ptr<ConsentForm> form, std::shared_ptr<const ConsentError> error)>;

    virtual ~ConsentService() = default;

    // Asks what this user needs; `onDone` runs once, with an error when the update failed.
    virtual void updateConsentInfo(const ConsentRequestParameters& parameters, UpdateCallback onDone) = 0;
    // Whether the service has a form for this user (known after a successful update).
    virtual bool isConsentFormAvailable() const = 0;
    virtual void loadConsentForm(FormLoadCallback onLoaded) = 0;
    virtual ConsentStatus consentStatus() const = 0;
};

}  // namespace platform
