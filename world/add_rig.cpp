#include "world/add_rig.hpp"

namespace game {

// Nothing of it is set in scenes; the table lets a scenario see whether the prop waits to be reset.
void AddRig::bind(platform::Binder<AddRig>& b) { b.field("trig", &AddRig::trig); }

void AddRig::onStart() {
    pos = gameObject().position();
    rot = gameObject().rotation();
    rend = gameObject().getComponent<platform::Renderer>();
}

void AddRig::onFrame() {
    if (!trig || rend->isVisible()) return;
    if (platform::Rigidbody* body = gameObject().findComponent<platform::Rigidbody>()) destroy(*body);
    gameObject().setPosition(pos);
    gameObject().setRotation(rot);
    log().info("-");
    trig = false;
}

// The body's delayed destroy names that very body: one added after a reset is not touched by it.
void AddRig::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("Vehicle") || gameObject().findComponent<platform::Rigidbody>()) return;
    const platform::Ref<platform::Rigidbody> body = runtime().addComponent(gameObject(), "Rigidbody").as<platform::Rigidbody>();
    body->setMass(90.0f);
    destroy(body.get(), 5.0f);
    trig = true;
}

}  // namespace game
