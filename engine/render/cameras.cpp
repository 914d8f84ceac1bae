/*
 * Lists attached cameras and renderers by raw pointer; destroyed ones stay listed until sweeping,
 * which is why mainCamera tests for them itself.
 */
#include "engine/render/cameras.hpp"

#include <algorithm>

namespace engine {

void CameraSystem::attached(platform::Component& component) {
    if (auto* renderer = dynamic_cast<RendererComponent*>(&component)) {
        renderer->views_ = this;
        renderers_.push_back(renderer);
    } else {
        // The cast is unchecked: only renderer and camera kinds may be registered with this
        // system.
        cameras_.push_back(&static_cast<CameraComponent&>(component));
    }
}

void CameraSystem::sweeping() {
    std::erase_if(cameras_, [](CameraComponent* c) { return c->destroyed(); });
    std::erase_if(renderers_, [](RendererComponent* r) { return r->destroyed(); });
}

CameraComponent* CameraSystem::mainCamera() const {
    for (CameraComponent* camera : cameras_) {
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

}  // namespace engine
