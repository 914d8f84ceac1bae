#pragma once
// The consent request: each time its scene starts, it asks the consent service whether this user
// must be asked for advertising consent and, while consent is required, shows the service's form
// again after every dismissal. It changes no game state; it writes one error line for an error of
// any step, and the chain ends there.
//
// The service calls back on a thread of its own; each callback is handed to the main loop, because
// the log it writes is the main loop's too.

#include <memory>

#include "platform/binder.hpp"
#include "platform/consent.hpp"

namespace game {

class GDPR_request : public platform::Behaviour {
    std::shared_ptr<platform::ConsentForm> _consentForm;

public:
    static void bind(platform::Binder<GDPR_request>& b);

    void onStart() override;

    void OnConsentInfoUpdated(std::shared_ptr<const platform::ConsentError> error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<platform::ConsentForm> form, std::shared_ptr<const platform::ConsentError> error);
    void OnShowForm(std::shared_ptr<const platform::ConsentError> error);
};

}  // namespace game
