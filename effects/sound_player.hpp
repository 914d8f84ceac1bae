#pragma once
// A trigger volume that plays a sound whenever anything enters it, at once or `timer` seconds of
// game time later. Scheduled plays are never called off: two entries schedule two plays.

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class SoundPlayer : public platform::Behaviour {
public:
    platform::Ref<platform::SoundSource> Audio;
    bool delayTime = false;
    float timer = 0.0f;

    static void bind(platform::Binder<SoundPlayer>& b);

    void onTriggerEnter(platform::Collider& other) override;

private:
    // Run by the delayed call.
    void PlaySound();
};

}  // namespace game
