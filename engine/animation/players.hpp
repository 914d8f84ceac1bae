#pragma once
// The players' system: the components that play (sounds, clips, effects, state machines) start
// when their object is shown, if set to play on wake, stop when it is hidden, and move on with the
// frame's scaled time after the per-frame hooks. An animator's animation events then call the
// operations of its object's behaviours, inside the guard.

#include <vector>

#include "engine/animation/playing_component.hpp"
#include "engine/scene/system.hpp"
#include "platform/components.hpp"

namespace engine {

class AnimatorComponent;

class PlayerSystem final : public System {
public:
    explicit PlayerSystem(SystemContext& context) : context_(context) {}

    void attached(platform::Component& component) override;
    void shown(platform::Component& component) override;
    void hidden(platform::Component& component) override;
    void sweeping() override;
    void afterFrameHooks(float seconds) override;

    std::size_t count() const { return players_.size(); }

private:
    struct Player {
        platform::Component* component;
        PlayingComponent* playing;
        AnimatorComponent* animator;  // null for the players without events
    };
    void runAnimationEvents(AnimatorComponent& animator, const std::vector<const platform::AnimationEvent*>& fired);

    SystemContext& context_;
    std::vector<Player> players_;  // in the order they came
};

}  // namespace engine
