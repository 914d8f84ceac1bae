#pragma once
// Scrolls the main texture of a water surface with game time, ten times faster along its vertical
// texture axis than along its horizontal one, and asks the main camera for the depth texture the
// water's shader reads, when the device runs that shader.

#include "platform/binder.hpp"

namespace game {

class WaterScroller : public platform::Behaviour {
public:
    float scrollSpeed = 0.1f;

    static void bind(platform::Binder<WaterScroller>& b);

    void onFrame() override;
};

}  // namespace game
