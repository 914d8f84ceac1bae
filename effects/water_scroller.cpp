/*
 * Each frame refreshes the cached renderer and shader if needed, asks the camera for depth, then
 * sets the texture offset from absolute time.
 */
#include "effects/water_scroller.hpp"

#include "platform/camera.hpp"

namespace game {

void WaterScroller::bind(platform::Binder<WaterScroller>& b) { b.field("scrollSpeed", &WaterScroller::scrollSpeed); }

void WaterScroller::onFrame() {
    if (!surface_) surface_ = gameObject().getComponent<platform::Renderer>();
    platform::Renderer& surface = *surface_;
    const std::string& name = surface.material()->shader;
    // A failed lookup leaves `shader_` null, so it is tried again every frame until the shader is
    // found.
    if (!shader_ || name != shaderName_) {
        shaderName_ = name;
        shader_ = runtime().shaders().find(name);
    }
    if (shader_ && runtime().shaders().isSupported(*shader_)) {
        const platform::Ref<platform::Camera> camera = runtime().mainCamera();
        // Or-ed in, so that modes already set on the camera are kept.
        camera->setDepthTextureMode(camera->depthTextureMode() | platform::kDepthTextureDepth);
    }
    // From the game time since start, not summed frame times: it stands still while paused.
    const float t = static_cast<float>(time().gameTime()) * scrollSpeed;
    // At `scrollSpeed` 0.1, 20 s of game time gives t = 2 and an offset of 0.2 by 2.
    surface.sharedMaterial()->setTextureOffset(platform::Material::kMainTexture, {t / 10.0f, t});
}

}  // namespace game
