#pragma once
// Effects where the player's character is: a splash and the water panel when it touches water, a
// sparkle when it touches a coin or passes a mission gate. The wallet and the gates react to the
// same contacts in the trigger router.

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class Mard_Jur : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> jurClone;
    platform::Ref<platform::SceneObject> Star;
    platform::Ref<platform::SceneObject> waterPanel;

    static void bind(platform::Binder<Mard_Jur>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    void OffWaterPabel();
    void Explode();
    void SS();
    // A copy of `effect` where the character is, lying flat, played and gone after `lifetime`.
    void playCopy(const platform::SceneObject& effect, float lifetime);
};

}  // namespace game
