#pragma once
// The on-screen wallet: two labels refreshed from the wallet every frame, and a pulse with a cash
// sound that pickups and purchases ask for through Money_kanchox.mk.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class Money_kanchox : public platform::Behaviour {
public:
    static inline platform::Ref<Money_kanchox> mk;
    std::int32_t voski = 0;
    std::int32_t adamand = 0;
    platform::Ref<platform::TextLabel> VoskiTxt;
    platform::Ref<platform::SceneObject> VoskiText;
    platform::Ref<platform::TextLabel> AdamandTxt;
    platform::Ref<platform::Animator> AnimVoskiMecanal;
    platform::Ref<platform::SoundSource> Cash;

    static void bind(platform::Binder<Money_kanchox>& b);
    static void resetStatics() { mk.reset(); }

    void onStart() override;
    void onFrame() override;

    void AnimVoski();
};

}  // namespace game
