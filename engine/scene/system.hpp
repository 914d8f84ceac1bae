#pragma once
// Systems: the engine's capabilities that keep state per component (the players, the trigger
// world, the cameras, and whatever a module adds). A component kind names its system in the table
// of kinds; each world makes one instance of every system the table names, tells it what happens
// to its components (attached, shown, hidden, enabled or disabled, moved, doomed, swept) and gives
// it its turn in the frame's phases. The graph and the frame know systems only through this
// interface, so a new kind and its system are added without touching either.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/behaviour.hpp"
#include "platform/scene_object.hpp"

namespace engine {

class EngineTime;

// What a system may ask of the world that runs it.
class SystemContext {
public:
    virtual ~SystemContext() = default;
    virtual const EngineTime& time() const = 0;
    // Runs `call` as the frame runs hooks: an exception becomes one error line naming the
    // behaviour, its object and `operation`, and the frame goes on.
    virtual void guarded(platform::Behaviour& who, std::string_view operation, const std::function<void()>& call) = 0;
    // One error line: who (the engine when null), where, during what, and what went wrong.
    virtual void reportError(const platform::Behaviour* who, const platform::SceneObject* where, std::string_view operation,
                             std::string_view what) = 0;
};

class System {
public:
    virtual ~System() = default;

    // --- what happened to a component of the system's kinds
    // It joined an object (the object may be hidden yet).
    virtual void attached(platform::Component& /*component*/) {}
    // Its object became active in hierarchy, or it joined an object that is.
    virtual void shown(platform::Component& /*component*/) {}
    // Its object stopped being active in hierarchy.
    virtual void hidden(platform::Component& /*component*/) {}
    // It was enabled or disabled.
    virtual void enabledChanged(platform::Component& /*component*/) {}
    // One of its settings was given a new value by name (an inspector's edit, a scenario's `set`),
    // after the value was checked as a scene file checks it. A system that keeps state made from
    // the settings brings it up to date here; nothing else is told (no hooks run, no clip restarts).
    virtual void settingChanged(platform::Component& /*component*/, std::string_view /*setting*/) {}
    // A setting of `part`, a component of another system on the same object or one below it, was
    // given a new value by name, as above, or `part` was turned on or off ("enabled"): a system
    // whose component (`holder`) is built from the parts below it (a rigid body from its colliders)
    // brings it up to date here.
    virtual void partSettingChanged(platform::Component& /*holder*/, const platform::Component& /*part*/, std::string_view /*setting*/) {}
    // Its object, or one above it, moved or was moved in the hierarchy. Moves of an object are told
    // once some system watches it (watchMoves), as most objects never move and none need hear it.
    virtual void moved(platform::Component& /*component*/) {}
    // It was marked destroyed (alone or with its object); it still exists until the sweep.
    virtual void doomed(platform::Component& /*component*/) {}
    // The sweep is about to free what was marked destroyed: forget it.
    virtual void sweeping() {}

    // --- the system's phases of the frame
    // Inside each fixed step, after the fixed-step hooks.
    virtual void fixedStep() {}
    // After the per-frame hooks, with the frame's scaled time.
    virtual void afterFrameHooks(float /*seconds*/) {}
    // Last in the frame's updates, after routines and before destroyed objects disappear.
    virtual void late(float /*seconds*/) {}
};

// From now on, moves of the object and of every object above it reach the systems of the components
// on and below them.
void watchMoves(platform::SceneObject& object);

// A system as the table of kinds names it: one per class of system, numbered in the order the
// table first met it, which is the order its instances take their turns within a phase.
struct SystemType {
    const std::type_info* type = nullptr;
    std::string name;
    std::size_t index = 0;
    std::unique_ptr<System> (*make)(SystemContext& context) = nullptr;
};

}  // namespace engine
