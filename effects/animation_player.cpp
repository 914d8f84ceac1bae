/*
 * Looks up obj's clip player once at start; every later entry replays through that reference,
 * without a tag test.
 */
#include "effects/animation_player.hpp"

namespace game {

void AnimationPlayer::bind(platform::Binder<AnimationPlayer>& b) { b.field("obj", &AnimationPlayer::obj); }

void AnimationPlayer::onStart() { anim = obj->getComponent<platform::ClipPlayer>(); }

void AnimationPlayer::onTriggerEnter(platform::Collider&) { anim->play(); }

}  // namespace game
