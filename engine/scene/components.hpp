#pragma once
// The headless engine's own components.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/playing_component.hpp"
#include "engine/scene/component_kinds.hpp"
#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace engine {

// The table of kinds (component_kinds.cpp) binds their designer settings; each `copyFrom` copies
// what a spawned copy keeps.

class HeadlessTextLabel final : public platform::TextLabel, public EngineComponent {
public:
    const std::string& text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    void copyFrom(const platform::Component& original, const Remap& remap);

private:
    std::string text_;
};

class HeadlessButton final : public platform::Button, public EngineComponent {
public:
    // A handler bound in the scene: an operation of a behaviour, with its argument.
    using SceneHandler = platform::SceneHandler;
    struct CodeHandler {
        platform::Ref<platform::Behaviour> owner;
        std::function<void(platform::Behaviour&)> run;
    };

    void bindCode(platform::Ref<platform::Behaviour> owner, std::function<void(platform::Behaviour&)> handler) override;
    void clearCodeHandlers() override { codeHandlers_.clear(); }
    void copyFrom(const platform::Component& original, const Remap& remap);

    std::vector<SceneHandler>& sceneHandlers() { return sceneHandlers_; }
    const std::vector<SceneHandler>& sceneHandlers() const { return sceneHandlers_; }
    const std::vector<CodeHandler>& codeHandlers() const { return codeHandlers_; }
    bool interactable = true;

private:
    std::vector<SceneHandler> sceneHandlers_;
    std::vector<CodeHandler> codeHandlers_;
};

class HeadlessAnimator final : public platform::Animator, public EngineComponent, public PlayingComponent {
public:
    void play(std::string_view state) override;
    void setController(std::shared_ptr<const platform::AnimatorController> controller) override;
    const std::shared_ptr<const platform::AnimatorController>& controller() const override { return controller_; }
    const std::string& currentState() const override { return state_; }
    void copyFrom(const platform::Component& original, const Remap& remap);

    // Moves the state machine on by `seconds` of scaled time; the animation events whose time it
    // passed wait, in order, for takeFiredEvents (they belong to the controller, which the caller
    // keeps while it runs them).
    void advance(float seconds) override;
    // The animation events the last advance passed; the list is left empty.
    std::vector<const platform::AnimationEvent*> takeFiredEvents() { return std::exchange(fired_, {}); }
    int playCount() const override { return playCount_; }

private:
    std::shared_ptr<const platform::AnimatorController> controller_;
    std::string state_;
    float timeInState_ = 0.0f;
    int playCount_ = 0;
    std::vector<const platform::AnimationEvent*> fired_;
};

class HeadlessSoundSource final : public platform::SoundSource, public EngineComponent, public PlayingComponent {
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
