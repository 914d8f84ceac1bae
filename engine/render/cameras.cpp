#include "engine/render/cameras.hpp"

#include <algorithm>

namespace engine {

void CameraSystem::sweeping() {
    std::erase_if(cameras_, [](HeadlessCamera* c) { return c->destroyed(); });
}

HeadlessCamera* CameraSystem::mainCamera() const {
    for (HeadlessCamera* camera : cameras_) {
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

}  // namespace engine
