#include "engine/render/cameras.hpp"

#include <algorithm>

namespace engine {

void CameraSystem::attached(platform::Component& component) {
    if (auto* renderer = dynamic_cast<HeadlessRenderer*>(&component)) {
        renderer->views_ = this;
        renderers_.push_back(renderer);
    } else {
        cameras_.push_back(&static_cast<HeadlessCamera&>(component));
    }
}

void CameraSystem::sweeping() {
    std::erase_if(cameras_, [](HeadlessCamera* c) { return c->destroyed(); });
    std::erase_if(renderers_, [](HeadlessRenderer* r) { return r->destroyed(); });
}

HeadlessCamera* CameraSystem::mainCamera() const {
    for (HeadlessCamera* camera : cameras_) {
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

}  // namespace engine
