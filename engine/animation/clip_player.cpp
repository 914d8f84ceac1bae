/*
 * Plays one clip at a time, the default at index 0, and keeps a time for each clip. play goes on
 * from the stored time, which setTime may have moved and stop leaves alone; advance adds to it
 * until the clip wraps or ends. While the playing index is -1, advance does nothing.
 */
#include "engine/animation/clip_player.hpp"

#include <cmath>

namespace engine {

namespace {
// currentClip returns a reference, so the empty name needs storage that outlives the call.
const std::string kNone;

// A time of 0 or more; a time that is not a number is taken as 0.
float validTime(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }
}  // namespace

void ClipPlayerComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const ClipPlayerComponent&>(original);
    // The clips and their times; the copy plays when it is told to, or when it wakes.
    clips_ = from.clips_;
    playOnWake = from.playOnWake;
}

void ClipPlayerComponent::play() {
    if (defaultClip().empty() || !activeAndEnabled()) return;
    ++playCount_;
    playing_ = 0;
}

const std::string& ClipPlayerComponent::currentClip() const {
    return playing_ >= 0 ? clips_[static_cast<std::size_t>(playing_)].clip.name : kNone;
}

bool ClipPlayerComponent::setTime(std::string_view clip, float seconds) {
    ClipState* state = find(clip);
    if (!state) return false;
    state->time = validTime(seconds);
    return true;
}

std::optional<float> ClipPlayerComponent::time(std::string_view clip) const {
    const ClipState* state = find(clip);
    if (!state) return std::nullopt;
    return state->time;
}

void ClipPlayerComponent::objectShown() {
    if (playOnWake && enabled()) play();
}

void ClipPlayerComponent::advance(float seconds) {
    if (playing_ < 0) return;
    ClipState& state = clips_[static_cast<std::size_t>(playing_)];
    state.time += validTime(seconds);
    const float length = state.clip.length;
    if (state.time < length) return;
    if (state.clip.loop && length > 0.0f) {
        // With a length of 2, a time of 1.5 and a step of 3 make 4.5, which wraps to 0.5. A
        // looping clip of length 0 ends instead, as fmod by zero gives no number.
        state.time = std::fmod(state.time, length);
    } else {
        state.time = 0.0f;
        playing_ = -1;
    }
}

void ClipPlayerComponent::addClip(platform::AnimationClip clip) { clips_.push_back({std::move(clip), 0.0f}); }

std::vector<platform::AnimationClip> ClipPlayerComponent::clips() const {
    std::vector<platform::AnimationClip> all;
    for (const ClipState& state : clips_) {
        // A default clip without a name counts as none and is left out, so positions here can
        // differ from those in clips_.
        if (!state.clip.name.empty()) all.push_back(state.clip);
    }
    return all;
}

ClipPlayerComponent::ClipState* ClipPlayerComponent::find(std::string_view name) {
    return const_cast<ClipState*>(static_cast<const ClipPlayerComponent&>(*this).find(name));
}

const ClipPlayerComponent::ClipState* ClipPlayerComponent::find(std::string_view name) const {
    // Otherwise an empty name would match an unnamed default clip.
    if (name.empty()) return nullptr;
    for (const ClipState& state : clips_) {
        if (state.clip.name == name) return &state;
    }
    return nullptr;
}

}  // namespace engine
