#include "effects/water_scroller.hpp"

#include "platform/camera.hpp"
#include "platform/renderer.hpp"

namespace game {

void WaterScroller::bind(platform::Binder<WaterScroller>& b) { b.field("scrollSpeed", &WaterScroller::scrollSpeed); }

void WaterScroller::onFrame() {
    const platform::Ref<platform::Renderer> surface = gameObject().getComponent<platform::Renderer>();
    const auto shader = runtime().shaders().find(surface->material()->shader);
    if (shader && runtime().shaders().isSupported(*shader)) {
        const platform::Ref<platform::Camera> camera = runtime().mainCamera();
        camera->setDepthTextureMode(camera->depthTextureMode() | platform::kDepthTextureDepth);
    }
    // From the game time since start, not summed frame times: it stands still while paused.
    const float t = static_cast<float>(time().gameTime()) * scrollSpeed;
    surface->sharedMaterial()->setTextureOffset(platform::Material::kMainTexture, {t / 10.0f, t});
}

}  // namespace game
