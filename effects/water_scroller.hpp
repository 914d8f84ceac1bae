#pragma once
// Scrolls the main texture of a water surface with game time, ten times faster along its vertical
// texture axis than along its horizontal one, and asks the main camera for the depth texture the
// water's shader reads, when the device runs that shader.

#include <memory>
#include <string>

#include "platform/binder.hpp"
#include "platform/renderer.hpp"
#include "platform/shaders.hpp"

namespace game {

class WaterScroller : public platform::Behaviour {
public:
    float scrollSpeed = 0.1f;

    static void bind(platform::Binder<WaterScroller>& b);

    void onFrame() override;

private:
    // The surface's renderer, and the shader last looked up with the name it was found by: a
    // shader is looked up again only when the material names another.
    platform::Ref<platform::Renderer> surface_;
    std::string shaderName_;
    std::shared_ptr<const platform::Shader> shader_;
};

}  // namespace game
