#pragma once
// A finish panel, opened by the trigger router with the game frozen. Its collect button pays the
// panel's coins and diamonds, attempts an interstitial and resumes play: in the city it closes and
// asks the city manager for the rate prompt; on the bonus level it returns to the city.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class Finish : public platform::Behaviour {
public:
    static inline platform::Ref<Finish> finish;
    platform::Ref<platform::SceneObject> Pause_BTN;
    std::int32_t Coin = 0;
    std::int32_t Diamond = 0;
    platform::Ref<platform::TextLabel> CoinText;
    platform::Ref<platform::TextLabel> DiamondText;
    platform::Ref<platform::SoundSource> FinishSound;
    bool bonusLvl = false;

    static void bind(platform::Binder<Finish>& b);
    static void resetStatics() { finish.reset(); }

    void onStart() override;

    void Collect();
    void BonusLvlCollect();

private:
    // The steps both collects share once the interstitial was attempted: resume, sound, pay, close.
    void payAndClose();
};

}  // namespace game
