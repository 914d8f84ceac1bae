/*
 * Runs the consent chain as callbacks that each start the next step: the info update leads to a
 * form load, the load to showing the form, and the form's dismissal to another load. The chain
 * stops at an error, when no form is available, or when a loaded form finds that consent is not
 * required.
 */
#include "services/gdpr_request.hpp"

#include <string>

#include "game/config.hpp"
#include "services/main_loop_callback.hpp"

namespace game {

void GDPR_request::bind(platform::Binder<GDPR_request>& b) { b.op("LoadConsentForm", &GDPR_request::LoadConsentForm); }

void GDPR_request::onStart() {
    platform::ConsentDebugSettings debugSettings;
    debugSettings.geography = platform::DebugGeography::EEA;
    debugSettings.testDeviceIds = {std::string(kConsentTestDeviceId)};
    platform::ConsentRequestParameters request;
    request.tagForUnderAgeOfConsent = false;
    request.debugSettings = debugSettings;
    runtime().consent().updateConsentInfo(request, onMainLoop(*this, &GDPR_request::OnConsentInfoUpdated));
}

void GDPR_request::OnConsentInfoUpdated(std::shared_ptr<const platform::ConsentError> error) {
    if (error) {
        log().error(error->text());
        return;
    }
    if (runtime().consent().isConsentFormAvailable()) LoadConsentForm();
}

void GDPR_request::LoadConsentForm() {
    runtime().consent().loadConsentForm(onMainLoop(*this, &GDPR_request::OnLoadConsentForm));
}

void GDPR_request::OnLoadConsentForm(std::shared_ptr<platform::ConsentForm> form,
                                     std::shared_ptr<const platform::ConsentError> error) {
    if (error) {
        log().error(error->text());
        return;
    }
    // The service gives a form or an error; with neither there is nothing to show.
    if (!form) return;
    // Held in the member so the form outlives this callback; the next load replaces it.
    _consentForm = std::move(form);
    // The status is read again after each load, which is what ends the loop of showing and
    // reloading: once it is no longer Required, the new form is kept but not shown.
    if (runtime().consent().consentStatus() == platform::ConsentStatus::Required) {
        _consentForm->show(onMainLoop(*this, &GDPR_request::OnShowForm));
    }
}

void GDPR_request::OnShowForm(std::shared_ptr<const platform::ConsentError> error) {
    if (error) {
        log().error(error->text());
        return;
    }
    LoadConsentForm();
}

}  // namespace game
