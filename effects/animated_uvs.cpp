/*
 * Computes the offset afresh from total game time instead of accumulating it: at scrollSpeed 0.5,
 * two seconds of game time give 1.0.
 */
#include "effects/animated_uvs.hpp"

namespace game {

void AnimatedUVs::bind(platform::Binder<AnimatedUVs>& b) {
    b.field("scrollSpeed", &AnimatedUVs::scrollSpeed).field("rend", &AnimatedUVs::rend);
}

void AnimatedUVs::onStart() { rend = gameObject().getComponent<platform::Renderer>(); }

void AnimatedUVs::onFrame() {
    rend->material()->setTextureOffset(platform::Material::kMainTexture, {static_cast<float>(time().gameTime()) * scrollSpeed, 0.0f});
}

}  // namespace game
