#pragma once
// The headless engine's clip player: clips with a length and a loop flag, the first of them the
// default clip; a clip's time moves on with scaled time while it plays.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/components.hpp"
#include "engine/animation/playing_component.hpp"
#include "platform/clip_player.hpp"

namespace engine {

class ClipPlayerComponent final : public platform::ClipPlayer, public EngineComponent, public PlayingComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    // platform::ClipPlayer
    void play() override;
    void stop() override { playing_ = -1; }
    bool isPlaying() const override { return playing_ >= 0; }
    const std::string& defaultClip() const override { return clips_.front().clip.name; }
    const std::string& currentClip() const override;
    bool setTime(std::string_view clip, float seconds) override;
    std::optional<float> time(std::string_view clip) const override;

    // PlayingComponent
    void objectShown() override;
    void objectHidden() override { stop(); }
    void advance(float seconds) override;
    int playCount() const override { return playCount_; }

    // Designer settings. The default clip is named by its setting; a player whose default clip has
    // no name has none. Further clips come after it, each with a name of its own.
    platform::AnimationClip& defaultClipSettings() { return clips_.front().clip; }
    const platform::AnimationClip& defaultClipSettings() const { return clips_.front().clip; }
    void addClip(platform::AnimationClip clip);
    std::vector<platform::AnimationClip> clips() const;
    bool playOnWake = false;

private:
    struct ClipState {
        platform::AnimationClip clip;
        float time = 0.0f;
    };
    ClipState* find(std::string_view name);
    const ClipState* find(std::string_view name) const;

    std::vector<ClipState> clips_{ClipState{{std::string(), 1.0f, false}, 0.0f}};
    int playing_ = -1;  // the index of the clip playing, -1 for none
    int playCount_ = 0;
};

}  // namespace engine
