#pragma once
// The engine's components that the game drives: text labels, buttons, animators and sound sources.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/scene_object.hpp"

namespace platform {

// On-screen text.
class TextLabel : public Component {
public:
    virtual const std::string& text() const = 0;
    virtual void setText(std::string text) = 0;
};

// An on-screen control with click handlers. Handlers bound in the scene stay; binding in code
// replaces the handler that code bound earlier. A click runs the scene's handlers, then the code's.
class Button : public Component {
public:
    template <typename T>
    void bind(T& owner, void (T::*op)()) {
        bindCode(Ref<Behaviour>(&owner), [op](Behaviour& target) { (static_cast<T&>(target).*op)(); });
    }
    virtual void bindCode(Ref<Behaviour> owner, std::function<void(Behaviour&)> handler) = 0;
    virtual void clearCodeHandlers() = 0;
};

// A state of an animator's state machine. A state with a duration that does not loop moves to
// `next` when it ends; a state without a duration stays until another is played.
// An animation event: when a state's time passes `time`, the operation `op` runs on every
// behaviour of the animator's object that has it (an event at time 0 runs as the state begins).
struct AnimationEvent {
    float time = 0.0f;
    std::string op;
};

struct AnimatorState {
    std::string name;
    float duration = 0.0f;
    bool loop = false;
    std::string next;
    std::vector<AnimationEvent> events;
};

// A state-machine asset, shared by the animators that use it.
struct AnimatorController {
    std::string name;
    std::string defaultState;
    std::vector<AnimatorState> states;

    const AnimatorState* state(std::string_view stateName) const {
        for (const auto& s : states) {
            if (s.name == stateName) return &s;
        }
        return nullptr;
    }
};

class Animator : public Component {
public:
    // Moves to the named state at once, from its start.
    virtual void play(std::string_view state) = 0;
    // Replaces the state machine; the animator starts again in its default state.
    virtual void setController(std::shared_ptr<const AnimatorController> controller) = 0;
    virtual const std::shared_ptr<const AnimatorController>& controller() const = 0;
    virtual const std::string& currentState() const = 0;
};

class SoundSource : public Component {
public:
    // Starts the sound from its beginning; a disabled source, or one on a hidden object, stays silent.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

}  // namespace platform
