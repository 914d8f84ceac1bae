#include "engine/render/cameras.hpp"

#include <algorithm>

namespace engine {

void CameraSystem::sweeping() {
    std::erase_if(cameras_, [](CameraComponent* c) { return c->destroyed(); });
}

CameraComponent* CameraSystem::mainCamera() const {
    for (CameraComponent* camera : cameras_) {
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

}  // namespace engine
