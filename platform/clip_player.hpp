#pragma once
// A clip player: an object's own animation clips (a door that opens, lights that blink), one of
// them its default clip. Each clip has a state whose time the game can set, so that a clip can start
// part of the way in.

#include <optional>
#include <string>
#include <string_view>

#include "platform/scene_object.hpp"

namespace platform {

// A clip as a clip player holds it. A clip that loops starts again at its end; one that does not
// stops there, and its time goes back to 0.
struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds
    bool loop = false;
};

class ClipPlayer : public Component {
public:
    // Plays the default clip from its state's time; a clip already playing goes on where it is.
    // A player without a default clip, disabled or on a hidden object plays nothing.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The default clip's name; empty when the player has none.
    virtual const std::string& defaultClip() const = 0;
    // The clip playing now; empty when none plays.
    virtual const std::string& currentClip() const = 0;
    // Sets the time of the named clip's state, in seconds (from 0 to the clip's length; beyond the
    // length a looping clip wraps and another stops at its end when it next moves); false, with
    // nothing changed, when the player has no clip of that name.
    virtual bool setTime(std::string_view clip, float seconds) = 0;
    // The time of the named clip's state; none when the player has no clip of that name.
    virtual std::optional<float> time(std::string_view clip) const = 0;
};

}  // namespace platform
