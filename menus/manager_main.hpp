#pragma once
// The city's manager: an interstitial attempt on arrival, the ad notice shown four seconds before
// each further attempt (at 100 s of play, then every 94 s), the rate prompt once per installation,
// and the city's buttons to the car shop, the bonus level and the store pages.

#include <cstdint>

#include "platform/binder.hpp"

namespace game {

class ManagerMain : public platform::Behaviour {
public:
    static inline platform::Ref<ManagerMain> mm;

private:
    std::int32_t rateInt = 0;

public:
    platform::Ref<platform::SceneObject> RatePanel;
    platform::Ref<platform::SceneObject> AdText;

    // Seconds of scaled game time of the ad notice cycle and of the rate prompt's delay.
    static constexpr float kFirstNotice = 100.0f;
    static constexpr float kNoticeShown = 4.0f;
    static constexpr float kBetweenNotices = 90.0f;
    static constexpr float kRateDelay = 4.0f;

    static void bind(platform::Binder<ManagerMain>& b);
    static void resetStatics() { mm.reset(); }

    void onStart() override;

    void Rating();
    void adOpen();
    void adBacel();
    void PleaseRateUs();
    void NoIdontWant();
    void Rate();
    void MoreGames();
    void Shop();
    void Bonus();
    void TasHazar();
};

}  // namespace game
