#pragma once
// The minimap cursor: in each fixed step it takes the camera's rotation and hovers at height 255
// straight above the player.

#include "platform/binder.hpp"

namespace game {

class Coursor : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> Camera;
    platform::Ref<platform::SceneObject> Player;
    platform::Vec3 cvc{0.0f};
    platform::Vec3 posCVC{0.0f};

    static void bind(platform::Binder<Coursor>& b);

    void onFixedStep() override;
};

}  // namespace game
