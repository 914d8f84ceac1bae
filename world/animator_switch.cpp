/*
 * Switches the bound player between a swimming and a walking setup as tagged objects enter and
 * leave the trigger. Entry applies the swimming settings in onTriggerEnter; walkAgain puts the
 * land settings back, both on exit and through GetCar, and the two differ only in the speed
 * multiplier they pass. Vehicles take another path: they only set or clear the vehicle kit's
 * static flag, which is shared beyond this object.
 */
#include "world/animator_switch.hpp"

namespace game {
namespace {

// The height of the city's water surface, where a swimmer is put.
constexpr float kSwimmingHeight = 40.7f;

}  // namespace

void Animator_switch::bind(platform::Binder<Animator_switch>& b) {
    b.field("General", &Animator_switch::General)
        .field("Swimming", &Animator_switch::Swimming)
        .field("Player", &Animator_switch::Player)
        .field("Jump_button", &Animator_switch::Jump_button)
        .field("Main_camera", &Animator_switch::Main_camera)
        .field("havasar", &Animator_switch::havasar)
        .op("GetCar", &Animator_switch::GetCar)
        .op("offParticle", &Animator_switch::offParticle);
}

// Copies the kit's flag into a bound field so that it can be read from outside; no decision here
// depends on the copy.
void Animator_switch::onFrame() { havasar = platform::VehicleKit::getOut; }

void Animator_switch::onTriggerEnter(platform::Collider& other) {
    const platform::SceneObject& entering = other.gameObject();
    if (entering.compareTag("Player")) {
        // The tag test looks at the object that owns the collider, but the changes go to the
        // object bound as Player, so that reference has to be set.
        platform::SceneObject& player = Player.get();
        player.getComponent<platform::Animator>()->setController(Swimming);
        const platform::Vec3 at = player.position();
        // Only y changes: a player entering at (3, 42, 8) is put at (3, 40.7, 8).
        player.setPosition({at.x, kSwimmingHeight, at.z});
        player.getComponent<platform::SoundSource>()->setEnabled(false);
        Jump_button->setActive(false);
        setCameraHeight(2.2f);
        player.getComponent<platform::OnFootCharacter>()->setMoveSpeedMultiplier(4.0f);
        invoke("offParticle", 2.0f);
    }
    if (entering.compareTag("Vehicle")) platform::VehicleKit::getOut = true;
}

// The height is left where the swimmer was.
void Animator_switch::onTriggerExit(platform::Collider& other) {
    const platform::SceneObject& leaving = other.gameObject();
    if (leaving.compareTag("Player")) walkAgain(2.0f);
    if (leaving.compareTag("Vehicle")) platform::VehicleKit::getOut = false;
}

void Animator_switch::GetCar() { walkAgain(1.3f); }

void Animator_switch::offParticle() {}

// Each setting changed on entry needs its counterpart here, or it would outlast the swim.
void Animator_switch::walkAgain(float moveSpeedMultiplier) {
    platform::SceneObject& player = Player.get();
    player.getComponent<platform::Animator>()->setController(General);
    player.getComponent<platform::SoundSource>()->setEnabled(true);
    Jump_button->setActive(true);
    setCameraHeight(1.7f);
    player.getComponent<platform::OnFootCharacter>()->setMoveSpeedMultiplier(moveSpeedMultiplier);
}

// Only the height of the camera's target offset is written; the other two stay as the scene set them.
void Animator_switch::setCameraHeight(float height) {
    platform::Vec3 offset = Main_camera->targetOffset();
    offset.y = height;
    Main_camera->setTargetOffset(offset);
}

}  // namespace game
