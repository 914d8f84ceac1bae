#pragma once
// A particle effect: a splash, a sparkle. The game only plays it.

#include "platform/scene_object.hpp"

namespace platform {

class ParticleEffect : public Component {
public:
    // Starts the effect; one already playing goes on. A disabled effect, or one on a hidden object,
    // stays still.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

}  // namespace platform
