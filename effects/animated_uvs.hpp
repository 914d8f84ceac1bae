#pragma once
// Scrolls the main texture of its object's surface sideways with game time, on the renderer's own
// material.

#include "platform/binder.hpp"
#include "platform/renderer.hpp"

namespace game {

class AnimatedUVs : public platform::Behaviour {
public:
    float scrollSpeed = 0.5f;
    platform::Ref<platform::Renderer> rend;

    static void bind(platform::Binder<AnimatedUVs>& b);

    void onStart() override;
    void onFrame() override;
};

}  // namespace game
