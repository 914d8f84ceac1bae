/*
 * Counts each play made while the source is active and enabled, even when already playing;
 * copyFrom takes only the play-on-wake setting.
 */
#include "engine/animation/sound_source.hpp"

namespace engine {

void SoundSourceComponent::play() {
    if (!activeAndEnabled()) return;
    playing_ = true;
    ++playCount_;
}

void SoundSourceComponent::objectShown() {
    if (playOnWake && enabled()) play();
}

void SoundSourceComponent::copyFrom(const platform::Component& original, const Remap&) {
    playOnWake = static_cast<const SoundSourceComponent&>(original).playOnWake;
}

}  // namespace engine
