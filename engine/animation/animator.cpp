/*
 * Runs a state machine over the states of a shared controller. play and setController choose the
 * state and reset its time; advance moves that time on and queues pointers to the events it
 * passes, for takeFiredEvents to hand over. The pointers lead into the controller, so it must
 * outlive their use.
 */
#include "engine/animation/animator.hpp"

#include "platform/runtime.hpp"

namespace engine {

void AnimatorComponent::play(std::string_view state) {
    if (!controller_ || !controller_->state(state)) {
        runtime().log().error("Animator on '" + gameObject().path() + "': no state '" + std::string(state) + "' to play");
        return;
    }
    state_ = std::string(state);
    timeInState_ = 0.0f;
    ++playCount_;
}

void AnimatorComponent::setController(std::shared_ptr<const platform::AnimatorController> controller) {
    controller_ = std::move(controller);
    state_ = controller_ ? controller_->defaultState : std::string();
    timeInState_ = 0.0f;
}

void AnimatorComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const AnimatorComponent&>(original);
    controller_ = from.controller_;
    state_ = from.state_;
    timeInState_ = from.timeInState_;
}

void AnimatorComponent::advance(float seconds) {
    auto& fired = fired_;
    if (!controller_) return;
    const platform::AnimatorState* state = controller_->state(state_);
    if (!state) return;
    // Events at times from `from` up to `to`, and at `to` itself when `toIncluded`.
    auto passed = [&](float from, float to, bool toIncluded) {
        for (const auto& event : state->events) {
            if (event.time >= from && (event.time < to || (toIncluded && event.time == to))) fired.push_back(&event);
        }
    };
    const float before = timeInState_;
    timeInState_ += seconds;
    if (state->duration <= 0.0f || timeInState_ < state->duration) {
        passed(before, timeInState_, false);
        return;
    }
    // An event at the very end fires once: a state that neither loops nor has a next keeps
    // counting, and later steps start at or past its duration.
    passed(before, state->duration, before < state->duration);
    if (state->loop) {
        // With a duration of 1, a step from 0.75 to 1.25 fires events from 0.75 through 1, then
        // leaves 0.25 and fires those from 0 up to it.
        timeInState_ -= state->duration * static_cast<float>(static_cast<int>(timeInState_ / state->duration));
        passed(0.0f, timeInState_, false);
    } else if (!state->next.empty()) {
        state_ = state->next;
        timeInState_ = 0.0f;
    }
}

}  // namespace engine
