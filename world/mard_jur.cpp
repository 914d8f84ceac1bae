/*
 * Answers tagged contacts with short-lived effects. Each one spawns a fresh copy of a bound
 * template, plays it and schedules its destruction, so the template itself is neither played nor
 * destroyed. The water panel is hidden at the start, shown by a splash and hidden again by a
 * delayed call.
 */
#include "world/mard_jur.hpp"

#include "platform/particle_effect.hpp"

namespace game {

void Mard_Jur::bind(platform::Binder<Mard_Jur>& b) {
    b.field("jurClone", &Mard_Jur::jurClone)
        .field("Star", &Mard_Jur::Star)
        .field("waterPanel", &Mard_Jur::waterPanel)
        .op("OffWaterPabel", &Mard_Jur::OffWaterPabel);
}

void Mard_Jur::onStart() { OffWaterPabel(); }

void Mard_Jur::onTriggerEnter(platform::Collider& other) {
    const platform::SceneObject& touched = other.gameObject();
    if (touched.compareTag("Water")) {
        Explode();
        // The delayed call is asked for by name, so this string has to stay equal to the op name
        // given in bind.
        invoke("OffWaterPabel", 2.0f);
    }
    if (touched.compareTag("Coin") || touched.compareTag("darpas")) SS();
}

void Mard_Jur::OffWaterPabel() { waterPanel->setActive(false); }

void Mard_Jur::Explode() {
    log().info("heyyy");
    waterPanel->setActive(true);
    playCopy(jurClone.get(), 2.0f);
}

void Mard_Jur::SS() { playCopy(Star.get(), 1.0f); }

void Mard_Jur::playCopy(const platform::SceneObject& effect, float lifetime) {
    platform::SceneObject& copy = spawn(effect, gameObject().position(), platform::identityRotation()).get();
    // A turn of 90 degrees about the copy's own x axis.
    copy.setLocalRotation(copy.localRotation() * platform::fromEuler({90.0f, 0.0f, 0.0f}));
    copy.getComponent<platform::ParticleEffect>()->play();
    destroy(copy, lifetime);
}

}  // namespace game
