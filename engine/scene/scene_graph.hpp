#pragma once
// The scene graph: every object of the run and its storage, the scene slots (the objects that
// survive loads first, then each loaded scene), paths, roots, activation down a hierarchy,
// spawning a copy of a hierarchy, and destruction: marking during the frame, then the sweep that
// takes the doomed out and frees them.
//
// What the graph's changes mean for the rest of the frame (behaviours' hooks, the per-class lists,
// physics, players, cameras) it leaves to its host, the world, through SceneHost.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component_kinds.hpp"
#include "engine/scene/scene_assets.hpp"
#include "platform/registry.hpp"
#include "platform/runtime.hpp"
#include "platform/scene_object.hpp"

namespace engine {

// Room for `extra` more items: exactly that much when the list is empty (a list filled by one scene
// holds no spare half), and never less than doubling, so that repeated loads still grow it in steps.
template <typename List>
void reserveMore(List& list, std::size_t extra) {
    const std::size_t needed = list.size() + extra;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.size()));
}

class SceneHost {
public:
    virtual ~SceneHost() = default;
    // A component joined an object: a behaviour of class `info`, or an engine component of `kind`.
    virtual void attached(platform::Component& component, const platform::ClassInfo* info, const ComponentKind* kind) = 0;
    // The object became active in hierarchy, or stopped being so; its flag says so already.
    virtual void activeChanged(platform::SceneObject& object, bool active) = 0;
    // The object moved in the hierarchy: its colliders, and those below it, may have moved.
    virtual void moved(platform::SceneObject& object) = 0;
    // A component was marked destroyed (alone or with its object); it still exists.
    virtual void doomed(platform::Component& component) = 0;
    // The sweep is about to free what was marked: take it out of every list that holds it.
    virtual void sweeping() = 0;
    // A scene with `count` behaviours of class `info` is about to be built: room for them, so that a
    // list filled by one scene holds no spare half.
    virtual void expectBehaviours(const platform::ClassInfo& /*info*/, std::size_t /*count*/) {}
};

class SceneGraph {
public:
    static constexpr const char* kPersistentScene = "persistent";

    // Objects belong to `runtime`; the graph tells `host` what its changes mean for the frame.
    SceneGraph(platform::Runtime& runtime, SceneHost& host);
    ~SceneGraph();
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    // --- objects and components
    platform::SceneObject& createObject(platform::SceneObject& parent, std::string_view name);
    // Attaches a behaviour of class `info` or an engine component of `kind`.
    platform::Component& attach(platform::SceneObject& object, platform::ComponentPtr component, const platform::ClassInfo* info,
                                const ComponentKind* kind);
    std::size_t objectCount() const { return objectCount_; }
    SceneHost& host() { return host_; }
    platform::Runtime& runtime() { return runtime_; }

    // --- scenes
    // A new slot for the scene, after the others; its root. A slot that is `building` is left out
    // of every query (find, roots, loaded scenes, findComponents) until finishSlot. The slot keeps
    // the scene's named assets, when it has any, until it is unloaded.
    platform::SceneObject& addSlot(const std::string& name, bool building = false, std::shared_ptr<const SceneAssets> assets = nullptr);
    void finishSlot(const std::string& name);
    // Destroys and frees every object of the scene, and drops its slot (one still building too);
    // never the persistent one.
    void unloadSlot(const std::string& name);
    // Every scene slot but the persistent one goes.
    void unloadAll();
    bool hasSlot(std::string_view scene) const { return slotOf(scene) != nullptr; }
    // The named assets of the loaded scene the object belongs to; null for one whose scene keeps
    // none (the persistent objects', a scene made in code).
    const SceneAssets* assetsOf(const platform::SceneObject& object) const;
    // The loaded scenes, in the order they came (the persistent objects' slot left out).
    std::vector<std::string> loadedScenes() const;
    const platform::ChildList& roots(std::string_view scene) const;
    const std::string& currentScene() const { return currentScene_; }
    void setCurrentScene(std::string name) { currentScene_ = std::move(name); }
    // "Canvas/HUD/Coins" in the current scene; "Scene:Path" in another loaded one; "persistent:Path".
    platform::SceneObject* find(std::string_view path) const;
    // Every component of the loaded scenes that `match` accepts, in scene order.
    std::vector<platform::Ref<platform::Component>> findComponents(const std::function<bool(const platform::Component&)>& match,
                                                                   bool includeInactive) const;

    // --- the hierarchy
    void setActive(platform::SceneObject& object, bool active);
    // Shows or hides the hierarchy under `top` as its place in the tree says: each object whose
    // active-in-hierarchy flag changes tells the host, parents before children.
    void propagateActive(platform::SceneObject& top, bool active);
    // The roots among `created` in file order, each with its hierarchy before the next.
    void activateRoots(const std::vector<platform::SceneObject*>& created, platform::SceneObject& root);
    void setParent(platform::SceneObject& object, platform::SceneObject* parent, bool keepWorldPose);
    void markPersistent(platform::SceneObject& object);

    // A live, active copy of the hierarchy at the current scene's root (parts marked for
    // destruction this frame are copied too); handles into the original name the copy's parts.
    platform::SceneObject& spawn(const platform::SceneObject& original, platform::Vec3 position, platform::Quat rotation);

    // --- destruction
    void markDestroyed(platform::SceneObject& object);
    void markDestroyed(platform::Component& component);
    // Takes what was marked out and frees it.
    void sweep();
    // Frees every object without hooks, children before parents (the run ends).
    void freeAll();

private:
    struct SceneSlot {
        std::string name;
        std::unique_ptr<platform::SceneObject> root;
        bool building = false;
        std::shared_ptr<const SceneAssets> assets;
    };

    SceneSlot* slotOf(std::string_view scene, bool building);
    const SceneSlot* slotOf(std::string_view scene) const;
    platform::SceneObject& sceneRoot(platform::SceneObject& object) const;
    // The lists of a walk down hierarchies, which walks one after another share.
    struct Walk {
        struct Level {
            platform::SceneObject* object;
            std::size_t start, next, end;  // its children, as seen once its hooks had run, in `seen`
        };
        std::vector<Level> levels;
        std::vector<platform::SceneObject*> seen;
    };
    void propagateActive(platform::SceneObject& top, bool active, Walk& walk);
    // One object's part of propagateActive: false when nothing changed, and its children need no visit.
    bool applyActive(platform::SceneObject& object, bool active);
    void freeObject(platform::SceneObject& object);
    // The same, with lists that the caller's calls share.
    void freeObject(platform::SceneObject& object, std::vector<platform::SceneObject*>& order);
    void markDestroyed(platform::SceneObject& object, std::vector<platform::SceneObject*>& stack);

    platform::Runtime& runtime_;
    SceneHost& host_;
    std::vector<SceneSlot> scenes_;  // [0] holds the objects that survive loads
    std::string currentScene_;
    // The scenes' objects (not their roots) sit side by side in blocks, with no heap block of their
    // own nor a list of them: each is in its scene's tree, which is how the graph finds them all.
    platform::ClassPool objectPool_{sizeof(platform::SceneObject), alignof(platform::SceneObject)};
    std::size_t objectCount_ = 0;
    std::vector<platform::SceneObject*> doomedObjects_;
    std::vector<platform::Component*> doomedComponents_;
};

}  // namespace engine
