#include "engine/animation/sound_source.hpp"

namespace engine {

void HeadlessSoundSource::play() {
    if (!activeAndEnabled()) return;
    playing_ = true;
    ++playCount_;
}

void HeadlessSoundSource::objectShown() {
    if (playOnWake && enabled()) play();
}

void HeadlessSoundSource::copyFrom(const platform::Component& original, const Remap&) {
    playOnWake = static_cast<const HeadlessSoundSource&>(original).playOnWake;
}

}  // namespace engine
