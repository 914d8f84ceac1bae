#pragma once
// What the engine does for the objects it runs: the services, and the operations on objects that
// need the engine's bookkeeping (activation, destruction, spawning, delayed calls, routines).

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ads.hpp"
#include "platform/android.hpp"
#include "platform/app_info.hpp"
#include "platform/camera.hpp"
#include "platform/consent.hpp"
#include "platform/device_clock.hpp"
#include "platform/links.hpp"
#include "platform/math.hpp"
#include "platform/physics.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"
#include "platform/services.hpp"
#include "platform/shaders.hpp"

namespace platform {

class Behaviour;
class Component;
class SceneObject;
struct FieldValue;
struct SceneHandler;

class Runtime {
public:
    virtual ~Runtime() = default;

    virtual Time& time() = 0;
    virtual Settings& settings() = 0;
    virtual Log& log() = 0;
    virtual Input& input() = 0;
    virtual Audio& audio() = 0;
    virtual Scenes& scenes() = 0;
    virtual MainLoopQueue& mainLoop() = 0;
    virtual Random& random() = 0;
    // The phone's services. Their callbacks arrive on a thread of their own: hand game work to
    // mainLoop().
    virtual AdsService& ads() = 0;
    virtual ConsentService& consent() = 0;
    virtual AndroidBridge& android() = 0;
    virtual const AppInfo& app() const = 0;
    virtual Links& links() = 0;
    virtual const DeviceClock& clock() const = 0;

    virtual void setActive(SceneObject& object, bool active) = 0;
    virtual void setEnabled(Component& component, bool enabled) = 0;
    virtual void setParent(SceneObject& object, SceneObject* parent, bool keepWorldPose) = 0;
    // A watched object's transform was set (see SceneObject).
    virtual void transformChanged(SceneObject& object) = 0;
    // The object and its whole hierarchy survive scene loads.
    virtual void markPersistent(SceneObject& object) = 0;

    // A copy of `original`'s hierarchy with its components, placed at a world pose.
    virtual Ref<SceneObject> spawn(const SceneObject& original, Vec3 position, Quat rotation) = 0;
    // Marks the object (with its hierarchy) or the component; it disappears at the end of the frame,
    // or once `delay` seconds of scaled game time have passed.
    virtual void destroy(SceneObject& object, float delay) = 0;
    virtual void destroy(Component& component, float delay) = 0;

    // Runs the operation named `op` of `owner` after `delay` seconds of scaled game time.
    virtual void invoke(Behaviour& owner, std::string_view op, float delay) = 0;
    // Drops every delayed call of `owner` that has not run yet, those due later in this frame too.
    virtual void cancelInvokes(Behaviour& owner) = 0;
    // Runs scene handlers in order, each inside the guard; `argument`, when given, goes to the
    // handlers that take one in place of their own. A handler whose behaviour is gone is an error
    // line naming `where` (may be null) and `source`.
    virtual void runHandlers(const std::vector<SceneHandler>& handlers, const SceneObject* where, std::string_view source,
                             const FieldValue* argument) = 0;
    virtual void startRoutine(Behaviour& owner, Routine routine) = 0;

    // Adds a component of `kind` (an engine component kind, "BoxCollider", or a behaviour class) to
    // the object. A behaviour added to an active object wakes and is enabled at once, and starts
    // before its next frame, as a spawned one does; a collider takes part from the next fixed step.
    // An unknown kind or a destroyed object is an error line and an empty handle.
    virtual Ref<Component> addComponent(SceneObject& object, std::string_view kind) = 0;
    // Every component of the loaded scenes (the objects that survive loads included) that `match`
    // accepts, in scene order; only on objects active in hierarchy unless `includeInactive`.
    // Components destroyed this frame are left out.
    virtual std::vector<Ref<Component>> findComponents(const std::function<bool(const Component&)>& match,
                                                       bool includeInactive) = 0;

    // The main camera: the first camera, in the order the cameras came, that is enabled on an active
    // object tagged "MainCamera". Empty when there is none.
    virtual Ref<Camera> mainCamera() = 0;
    // The shaders of the build, by name, and which of them this device runs.
    virtual const Shaders& shaders() const = 0;
    // The collider that a ray from a point of the screen (in pixels, from its bottom-left corner)
    // through the main camera hits first, between the camera's near and far planes. Triggers are hit
    // like solid colliders; a collider that holds the ray's start, a disabled one and one on a hidden
    // object are not. Nothing when the ray hits nothing or there is no main camera.
    virtual std::optional<RayHit> raycastFromScreen(Vec2 screenPoint) = 0;
};

// Every component of type T in the loaded scenes (see Runtime::findComponents).
template <typename T>
std::vector<Ref<T>> findAll(Runtime& runtime, bool includeInactive = false) {
    std::vector<Ref<T>> found;
    const auto match = [](const auto& component) { return dynamic_cast<const T*>(&component) != nullptr; };
    for (const auto& ref : runtime.findComponents(match, includeInactive)) {
        found.emplace_back(dynamic_cast<T*>(ref.getIfAlive()));
    }
    return found;
}

}  // namespace platform
