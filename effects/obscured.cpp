/*
 * Searches for renderers anew each frame, so children added later are covered too.
 */
#include "effects/obscured.hpp"

#include "platform/renderer.hpp"

namespace game {

void Obscured::bind(platform::Binder<Obscured>& b) { b.field("stoppedMaterial", &Obscured::stoppedMaterial); }

void Obscured::onFrame() {
    for (const auto& renderer : gameObject().componentsInChildren<platform::Renderer>(true)) {
        const std::shared_ptr<platform::Material> own = renderer->material();
        // Pointers are compared: only the very same material object is exempt, not a copy with
        // equal settings.
        if (own != stoppedMaterial) own->renderQueue = kQueue;
    }
}

}  // namespace game
