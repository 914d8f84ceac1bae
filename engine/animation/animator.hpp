#pragma once
// The animator: a state machine over the states of its controller, moved on by the frame's scaled
// time, whose states' animation events call operations of the behaviours on its object.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/playing_component.hpp"
#include "engine/scene/component_kinds.hpp"
#include "platform/components.hpp"

namespace engine {

class AnimatorComponent final : public platform::Animator, public EngineComponent, public PlayingComponent {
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

}  // namespace engine
