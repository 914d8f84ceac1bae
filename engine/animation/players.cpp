/*
 * Keeps a list of the components that play: attached adds one, sweeping drops the destroyed, and
 * afterFrameHooks moves on the active ones, while shown and hidden go straight to the component.
 * An animator takes one more step: the events its advance queued run at once, before the next
 * player moves, by calling the named operation on behaviours of the same object.
 */
#include "engine/animation/players.hpp"

#include <string>

#include "engine/animation/animator.hpp"
#include "engine/core/access.hpp"
#include "engine/scene/component_class.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;

namespace {

// The reference cast throws std::bad_cast for a component that is not a PlayingComponent.
PlayingComponent& playingOf(Component& component) { return dynamic_cast<PlayingComponent&>(component); }

}  // namespace

void PlayerSystem::attached(Component& component) {
    players_.push_back({&component, &playingOf(component), dynamic_cast<AnimatorComponent*>(&component)});
}

void PlayerSystem::shown(Component& component) { playingOf(component).objectShown(); }

void PlayerSystem::hidden(Component& component) { playingOf(component).objectHidden(); }

void PlayerSystem::sweeping() {
    std::erase_if(players_, [](const Player& p) { return p.component->destroyed(); });
}

void PlayerSystem::afterFrameHooks(float seconds) {
    // Animation events may add players (a spawn) or change controllers: walk by index, over the
    // players there were, and keep an animator's controller while its events run.
    const std::size_t count = players_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, as an event that adds a player may reallocate players_ and leave a reference
        // dangling.
        const Player p = players_[i];
        if (!p.component->activeAndEnabled()) continue;
        if (!p.animator) {
            p.playing->advance(seconds);
            continue;
        }
        const auto controller = p.animator->controller();
        p.animator->advance(seconds);
        runAnimationEvents(*p.animator, p.animator->takeFiredEvents());
    }
}

void PlayerSystem::runAnimationEvents(AnimatorComponent& animator, const std::vector<const platform::AnimationEvent*>& fired) {
    platform::SceneObject& object = animator.gameObject();
    for (const platform::AnimationEvent* event : fired) {
        auto& components = Access::components(object);
        bool received = false;
        // The size is read on each turn, so the index stays in range if an operation changes the
        // list.
        for (std::size_t i = 0; i < components.size(); ++i) {
            Behaviour* b = asBehaviour(*components[i]);
            if (!b || b->destroyed()) continue;
            const platform::OpInfo* op = b->classInfo().op(event->op);
            if (!op || op->arg.kind != platform::ValueKind::None) continue;
            // Set before the active check: a disabled behaviour that has the operation is not
            // called, yet no error is reported.
            received = true;
            if (b->activeAndEnabled()) context_.guarded(*b, op->name, [&] { op->call(*b, {}); });
        }
        if (!received) {
            context_.reportError(nullptr, &object, "animation event", "no behaviour here has an operation '" + event->op + "' without argument");
        }
    }
}

}  // namespace engine
