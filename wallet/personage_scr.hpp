#pragma once
// The player's trigger router: turns the character's contacts with tagged volumes into game events
// (pickups into the wallet, a finish, mission gates, the bonus and car-shop zones' panels).

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/physics.hpp"

namespace game {

class UI;

class PersonageScr : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> finish_panel;
    static inline platform::Ref<PersonageScr> pm;
    platform::Ref<platform::SceneObject> p_Gates;
    platform::Ref<UI> YuAy;
    platform::Ref<platform::SceneObject> bonusUI;
    platform::Ref<platform::SceneObject> CarShop;
    platform::Ref<platform::SoundSource> soundSS;

    static void bind(platform::Binder<PersonageScr>& b);
    static void resetStatics() { pm.reset(); }

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;
};

}  // namespace game
