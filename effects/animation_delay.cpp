/*
 * Moves the default clip's time to delay once, at start, and leaves starting playback to others.
 */
#include "effects/animation_delay.hpp"

namespace game {

void AnimationDelay::bind(platform::Binder<AnimationDelay>& b) { b.field("delay", &AnimationDelay::delay); }

void AnimationDelay::onStart() {
    const platform::Ref<platform::ClipPlayer> clips = gameObject().getComponent<platform::ClipPlayer>();
    clips->setTime(clips->defaultClip(), delay);
}

}  // namespace game
