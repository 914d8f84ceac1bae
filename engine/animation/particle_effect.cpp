/*
 * Keeps a playing flag and an elapsed time for an effect; advance clears the flag once an effect
 * that does not loop reaches its duration.
 */
#include "engine/animation/particle_effect.hpp"

namespace engine {

void ParticleEffectComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const ParticleEffectComponent&>(original);
    duration = from.duration;
    loop = from.loop;
    playOnWake = from.playOnWake;
}

void ParticleEffectComponent::play() {
    if (!activeAndEnabled()) return;
    ++playCount_;
    // A request while playing is counted, but the elapsed time runs on.
    if (playing_) return;
    playing_ = true;
    elapsed_ = 0.0f;
}

void ParticleEffectComponent::objectShown() {
    if (playOnWake && enabled()) play();
}

void ParticleEffectComponent::advance(float seconds) {
    if (!playing_) return;
    if (seconds > 0.0f) elapsed_ += seconds;
    if (!loop && elapsed_ >= duration) playing_ = false;
}

}  // namespace engine
