#pragma once
// The bonus level's failure volume: the player touching it freezes the run behind the failure
// panel, whose buttons restart the level or return to the city. Each start of the level attempts an
// interstitial.

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class BonusLose : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> LosePanel;

    static void bind(platform::Binder<BonusLose>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;

    void tryAgain();
    void ToCity();
};

}  // namespace game
