#pragma once
// A sound source: it counts what it was asked to play, as a headless device plays nothing.

#include "engine/animation/playing_component.hpp"
#include "engine/scene/component_kinds.hpp"
#include "platform/components.hpp"

namespace engine {

class SoundSourceComponent final : public platform::SoundSource, public EngineComponent, public PlayingComponent {
public:
    void play() override;
    void stop() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    void copyFrom(const platform::Component& original, const Remap& remap);

    // A source set to play on wake plays when its object is shown; a hidden object's sound stops.
    void objectShown() override;
    void objectHidden() override { stop(); }
    int playCount() const override { return playCount_; }
    bool playOnWake = false;

private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace engine
