#include "world/saq.hpp"

namespace game {

void Saq::bind(platform::Binder<Saq>& b) { b.field("Maincamera", &Saq::Maincamera).field("i", &Saq::i); }

// A turn about the object's own axes: the turn comes after the rotation it has.
void Saq::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("camera")) return;
    platform::SceneObject& camera = Maincamera.get();
    camera.setLocalRotation(camera.localRotation() * platform::fromEuler({0.0f, static_cast<float>(i), 0.0f}));
}

}  // namespace game
