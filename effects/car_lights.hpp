#pragma once
// A car's lights, hidden at start-up and switched on, with their clip, whenever anything enters the
// trigger volume.

#include "platform/binder.hpp"
#include "platform/clip_player.hpp"

namespace game {

class CarLights : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> lightToActivate;

    static void bind(platform::Binder<CarLights>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    platform::Ref<platform::ClipPlayer> anim;
};

}  // namespace game
