#pragma once
// Starts its object's default clip part of the way in: at start-up the clip's state is put at
// `delay` seconds.

#include "platform/binder.hpp"
#include "platform/clip_player.hpp"

namespace game {

class AnimationDelay : public platform::Behaviour {
public:
    float delay = 30.0f;

    static void bind(platform::Binder<AnimationDelay>& b);

    void onStart() override;
};

}  // namespace game
