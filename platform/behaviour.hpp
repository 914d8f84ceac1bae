#pragma once
// The base of the game's behaviours. A behaviour overrides only the hooks it uses; the engine calls
// them in the order of the frame, inside a guard that turns an exception into one error line.

#include <string_view>

#include "platform/numbered_table.hpp"
#include "platform/ref.hpp"
#include "platform/runtime.hpp"
#include "platform/scene_object.hpp"

namespace platform {

class Collider;
struct ClassInfo;

namespace classes {

// Every behaviour class of the registries that exist, by its number (from 1; a registry gives its
// classes' numbers back when it goes). A behaviour keeps its class's number in the room its
// Component leaves, so it needs no pointer to its class.
inline NumberedTable<ClassInfo, 1024, 64> table;

}  // namespace classes

class Behaviour : public Component {
public:
    // Once, when the object is first active: at load, or when first shown.
    virtual void onWake() {}
    // Once, before the behaviour's first frame.
    virtual void onStart() {}
    // Each time the behaviour becomes active and enabled.
    virtual void onEnable() {}
    virtual void onFixedStep() {}
    virtual void onFrame() {}
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onPointerDown() {}

    // The class this behaviour was registered as.
    const ClassInfo& classInfo() const { return *classes::table.at(number_); }

protected:
    Time& time() const { return runtime().time(); }
    Settings& settings() const { return runtime().settings(); }
    Log& log() const { return runtime().log(); }
    Input& input() const { return runtime().input(); }
    Audio& audio() const { return runtime().audio(); }
    Scenes& scenes() const { return runtime().scenes(); }
    Random& random() const { return runtime().random(); }
    MainLoopQueue& mainLoop() const { return runtime().mainLoop(); }

    // Runs this behaviour's operation `op` after `delay` seconds of scaled game time.
    void invoke(std::string_view op, float delay) { runtime().invoke(*this, op, delay); }
    void startRoutine(Routine routine) { runtime().startRoutine(*this, std::move(routine)); }
    void destroy(SceneObject& object, float delay = 0.0f) { runtime().destroy(object, delay); }
    void destroy(Component& component, float delay = 0.0f) { runtime().destroy(component, delay); }
    Ref<SceneObject> spawn(const SceneObject& original, Vec3 position, Quat rotation) {
        return runtime().spawn(original, position, rotation);
    }
    // A handle to this behaviour as its own class.
    template <typename T>
    Ref<T> self() {
        return Ref<T>(static_cast<T*>(this));
    }

private:
    friend struct engine::Access;
    friend class Registry;
    // Its flags (woken, started, queued to start, and live: started, enabled, active in hierarchy
    // and not destroyed, which is all the per-frame lists test) are bits of Component's flags, and
    // its class's number is Component's number.
};

}  // namespace platform
