#pragma once
// A trigger volume that plays the default clip of another object's clip player whenever anything
// enters it.

#include "platform/binder.hpp"
#include "platform/clip_player.hpp"

namespace game {

class AnimationPlayer : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> obj;

    static void bind(platform::Binder<AnimationPlayer>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    platform::Ref<platform::ClipPlayer> anim;
};

}  // namespace game
