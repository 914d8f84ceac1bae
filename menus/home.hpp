#pragma once
// The home screen's intro: two animator states at fixed times, the character placed at the world
// origin, and the daily-reward panel shown 18 seconds after the scene starts.

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class Home : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> player;
    platform::Ref<platform::Animator> Anim;
    platform::Ref<platform::SceneObject> DailyReward;

    static void bind(platform::Binder<Home>& b);

    void onStart() override;

    void A1();
    void A2();
    void AA1();
    void Dav();
};

}  // namespace game
