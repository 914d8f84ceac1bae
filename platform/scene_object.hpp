#pragma once
// Scene objects and their components.
//
// An object has a name, a tag, an active flag (its own, and active-in-hierarchy through its
// parents), a transform (local position, rotation and scale under its parent; world values derived
// from them), ordered children and components. The engine owns objects and components; the game
// holds them through Ref handles.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compact_list.hpp"
#include "platform/math.hpp"
#include "platform/numbered_table.hpp"
#include "platform/ref.hpp"
#include "platform/short_name.hpp"

namespace engine {
struct Access;
}

namespace platform {

class Behaviour;
class Registry;
class Runtime;
class SceneObject;

class Component : public Object {
public:
    // The object this component sits on; it outlives the component.
    SceneObject& gameObject() const { return *owner_; }
    // The runtime of the object the component sits on.
    Runtime& runtime() const;

    bool enabled() const { return (flags_ & kEnabled) != 0; }
    void setEnabled(bool enabled);
    // Enabled, on an object that is active in hierarchy, and not destroyed.
    bool activeAndEnabled() const;
    bool destroyed() const { return (flags_ & kDestroyed) != 0; }

private:
    friend struct engine::Access;
    friend class Behaviour;
    friend class Registry;
    friend struct ComponentDeleter;
    // The component's flags and, on a behaviour, the behaviour's (see Behaviour), as bits of one
    // byte: it fits in the padding after Object's handle slot, so a behaviour needs no word for them.
    enum Flag : std::uint8_t {
        kEnabled = 1u << 0,
        kDestroyed = 1u << 1,
        kPooled = 1u << 2,  // a behaviour in its class's pool, which its class frees
        kWoken = 1u << 3,
        kStarted = 1u << 4,
        kStartQueued = 1u << 5,
        kLive = 1u << 6,
    };
    std::uint8_t flags_ = kEnabled;
    // On an engine component, the number of the kind it was made as; on a behaviour, the number of
    // its class (see Behaviour::classInfo); 0 on neither. In the room before the owner's alignment,
    // so that a component needs no pointer to its kind or class.
    std::uint16_t number_ = 0;
    SceneObject* owner_ = nullptr;
    // Classes below may put small members in the padding that follows.
};

// Frees a component the way it was made: a behaviour through its class (behaviours live in
// per-class pools), any other with delete. It holds nothing, so a ComponentPtr is one pointer.
struct ComponentDeleter {
    void operator()(Component* component) const;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;
// Two components in place: the common object has a behaviour and a collider, or a renderer and a
// collider. One child in place: most objects have none.
using ComponentList = CompactList<ComponentPtr, 2>;
using ChildList = CompactList<SceneObject*, 1>;

namespace tags {

// Every tag any object has had, each once, by its number (an object keeps three bytes of it).
// Number 0 is "Untagged", the tag of a fresh object.
inline NumberedTable<std::string, 4096, 4096> table;
const std::string& untagged();
inline const std::string& named(std::uint32_t number) { return number == 0 ? untagged() : *table.at(number); }
// The number of `tag`, given it on its first use; std::length_error past the table's limit.
std::uint32_t numberOf(std::string_view tag);

}  // namespace tags

class SceneObject : public Object {
public:
    SceneObject() = default;
    ~SceneObject() override;

    // A copy: the object keeps its name in 16 bytes of its own (see ShortName).
    std::string name() const { return name_.str(); }
    void setName(std::string_view name) { name_.assign(name); }
    const std::string& tag() const { return tags::named(tagNumber()); }
    bool compareTag(std::string_view tag) const { return tags::named(tagNumber()) == tag; }
    void setTag(std::string_view tag);
    // The number of `tag` in the program's table of tags (see tags), which every object with that
    // tag keeps; std::length_error past the table's limit.
    static std::uint32_t internTag(std::string_view tag);

    bool activeSelf() const { return (flags_ & kActiveSelf) != 0; }
    bool activeInHierarchy() const { return (flags_ & kActiveInHierarchy) != 0; }
    void setActive(bool active);
    bool destroyed() const { return (flags_ & kDestroyed) != 0; }
    // A template is kept to be spawned: it and its children are never active in hierarchy (no
    // hooks, no colliders, nothing drawn or heard); spawn makes live copies of it.
    bool isTemplate() const { return (flags_ & kTemplate) != 0; }

    // Transform, local to the parent.
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 position) {
        localPosition_ = position;
        if (watched()) notifyMoved();
    }
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat rotation) {
        localRotation_ = rotation;
        if (watched()) notifyMoved();
    }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 scale) {
        localScale_ = scale;
        if (watched()) notifyMoved();
    }
    Vec3 localEulerAngles() const { return toEuler(localRotation_); }
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(fromEuler(degrees)); }

    // Transform in the world.
    Vec3 position() const;
    void setPosition(Vec3 position);
    Quat rotation() const;
    void setRotation(Quat rotation);
    Vec3 eulerAngles() const { return toEuler(rotation()); }
    void setEulerAngles(Vec3 degrees) { setRotation(fromEuler(degrees)); }
    Vec3 lossyScale() const;
    // The three at once, from one walk of the hierarchy.
    struct WorldPose {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        // A point in the posed object's local axes, in world axes.
        Vec3 transformPoint(Vec3 localPoint) const { return position + rotate(rotation, scale * localPoint); }
    };
    WorldPose worldPose() const;
    // Turns the object by `degrees` about the world `axis` through the world `point`.
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    // A direction in the object's local axes, in world axes.
    Vec3 transformDirection(Vec3 localDirection) const { return rotate(rotation(), localDirection); }
    Vec3 transformPoint(Vec3 localPoint) const;
    Vec3 forward() const { return transformDirection(kForward); }
    Vec3 right() const { return transformDirection(kRight); }
    Vec3 up() const { return transformDirection(kUp); }

    // The parent object, or null for a root of its scene.
    SceneObject* parent() const;
    // Moves the object under `parent` (null: a root of its scene), keeping its world pose or not.
    void setParent(SceneObject* parent, bool keepWorldPose = true);
    std::size_t childCount() const { return children_.size(); }
    SceneObject& child(std::size_t index) const { return *children_.at(index); }
    const ChildList& children() const { return children_; }
    // The descendant at a slash-separated path of child names, or null.
    SceneObject* find(std::string_view path) const;
    // The path from the scene root, "Canvas/HUD/Coins".
    std::string path() const;
    // The name of the scene the object belongs to ("persistent" once marked to survive loads).
    std::string sceneName() const;

    const ComponentList& components() const { return components_; }
    template <typename T>
    T* findComponent() const {
        for (const auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !component->destroyed()) return typed;
        }
        return nullptr;
    }
    // The first component of type T, or an empty handle.
    template <typename T>
    Ref<T> getComponent() const {
        return Ref<T>(findComponent<T>());
    }

    // The components of type T on this object and on every object below it, depth first in child
    // order; objects that are not active in hierarchy only with `includeInactive`. Disabled
    // components count; destroyed ones do not.
    template <typename T>
    std::vector<Ref<T>> componentsInChildren(bool includeInactive = false) const {
        std::vector<Ref<T>> found;
        collectInChildren<T>(found, includeInactive);
        return found;
    }
    // The first of them, or an empty handle.
    template <typename T>
    Ref<T> componentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return {};
        if (T* own = findComponent<T>()) return Ref<T>(own);
        for (const SceneObject* child : children_) {
            if (Ref<T> below = child->componentInChildren<T>(includeInactive)) return below;
        }
        return {};
    }

    Runtime& runtime() const { return *runtime_; }

private:
    friend struct engine::Access;
    void notifyMoved();
    template <typename T>
    void collectInChildren(std::vector<Ref<T>>& found, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !component->destroyed()) found.emplace_back(typed);
        }
        for (const SceneObject* child : children_) child->collectInChildren<T>(found, includeInactive);
    }

    // The floats, the flags and the name first: after Object's handle slot they fill whole words,
    // so the object has no padding inside.
    Vec3 localPosition_{0.0f};
    Quat localRotation_ = identityRotation();
    Vec3 localScale_{1.0f};
    enum Flag : std::uint8_t {
        kActiveSelf = 1u << 0,
        kActiveInHierarchy = 1u << 1,
        kDestroyed = 1u << 2,
        kSceneRoot = 1u << 3,
        kTemplate = 1u << 4,
        // Set by the engine on objects whose moves it must hear of (those that carry, or hold
        // below them, a collider that does not move by itself).
        kWatched = 1u << 5,
    };
    std::uint8_t flags_ = kActiveSelf;
    bool watched() const { return (flags_ & kWatched) != 0; }
    bool isSceneRoot() const { return (flags_ & kSceneRoot) != 0; }
    ShortName name_;  // on the root of a scene (which the game never sees), the scene's name
    // Tags come from a short list the game uses over and over: each distinct tag is kept once for
    // the whole program (see tags), and an object keeps its number in the three bytes the name
    // leaves before the pointers' alignment, lowest byte first.
    std::uint8_t tag_[3] = {0, 0, 0};
    std::uint32_t tagNumber() const { return tag_[0] | (std::uint32_t{tag_[1]} << 8) | (std::uint32_t{tag_[2]} << 16); }
    void setTagNumber(std::uint32_t number);
    SceneObject* parent_ = nullptr;
    ChildList children_;
    ComponentList components_;
    Runtime* runtime_ = nullptr;
};

inline Runtime& Component::runtime() const { return owner_->runtime(); }

}  // namespace platform
