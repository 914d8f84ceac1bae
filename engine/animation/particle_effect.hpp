#pragma once
// The headless engine's particle effect: it plays for its duration of scaled time, or on and on
// when it loops.

#include "engine/scene/components.hpp"
#include "engine/animation/playing_component.hpp"
#include "platform/particle_effect.hpp"

namespace engine {

class ParticleEffectComponent final : public platform::ParticleEffect, public EngineComponent, public PlayingComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    // platform::ParticleEffect
    void play() override;
    void stop() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }

    // PlayingComponent
    void objectShown() override;
    void objectHidden() override { stop(); }
    void advance(float seconds) override;
    int playCount() const override { return playCount_; }

    // Seconds of scaled time since the effect last started.
    float elapsed() const { return elapsed_; }

    // Designer settings.
    float duration = 1.0f;
    bool loop = false;
    bool playOnWake = false;

private:
    bool playing_ = false;
    float elapsed_ = 0.0f;  // since the effect started
    int playCount_ = 0;
};

}  // namespace engine
