/*
 * Keeps the tree of scene objects: one slot per scene, each with a root object whose children are
 * the scene's top objects. Objects come from a pool and are listed in their parent, and the host
 * is told of attached, moved, activated and doomed ones. Activation runs down the tree and may
 * call hooks that change it, so walks work on saved lists. Destruction has two steps:
 * markDestroyed flags a hierarchy and notes its top, and a later sweep unlinks and frees it.
 * Pointers to doomed objects therefore stay readable until that sweep.
 */
#include "engine/scene/scene_graph.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/core/access.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;
using platform::SceneObject;

// Slot 0 is the persistent scene. Other methods count on that place: unloadSlot refuses it, and
// unloadAll and loadedScenes start from slot 1.
SceneGraph::SceneGraph(platform::Runtime& runtime, SceneHost& host) : runtime_(runtime), host_(host) { addSlot(kPersistentScene); }

// Objects sit in the pool by placement new, so their destructors must be run by hand while the
// pool still exists.
SceneGraph::~SceneGraph() { freeAll(); }

void SceneGraph::freeAll() {
    std::vector<SceneObject*> order;
    for (auto& slot : scenes_) {
        for (SceneObject* top : Access::children(*slot.root)) freeObject(*top, order);
        // freeObject leaves the parent's list alone. That keeps the loop above valid, and it is
        // why the freed pointers are cleared here.
        Access::children(*slot.root).clear();
    }
}

// --- objects and components ----------------------------------------------------------------------

SceneObject& SceneGraph::createObject(SceneObject& parent, std::string_view name) {
    // Raw room for one object: it is built in place below, and freeObject later runs the
    // destructor and gives the room back.
    void* memory = objectPool_.allocate();
    SceneObject* made = nullptr;
    try {
        made = new (memory) SceneObject();
        made->setName(name);
        Access::children(parent).push_back(made);
    } catch (...) {
        // Null means the constructor itself threw, so there is nothing to destroy. Listing in the
        // parent is the last step of the try, so no later step can fail and leave a freed child in
        // that list.
        if (made) made->~SceneObject();
        objectPool_.release(memory);
        throw;
    }
    ++objectCount_;
    Access::runtime(*made) = &runtime_;
    Access::parent(*made) = &parent;
    return *made;
}

Component& SceneGraph::attach(SceneObject& object, platform::ComponentPtr component, const platform::ClassInfo* info,
                              const ComponentKind* kind) {
    // Taken before the move below, which hands the component to its object's list and leaves
    // `component` empty.
    Component& attached = *component;
    Access::owner(attached) = &object;
    Access::components(object).push_back(std::move(component));
    // Class info is given for behaviours and no others; the cast relies on it. The host is told
    // last, when owner, list entry and class info are in place.
    if (info) Access::setClassInfo(static_cast<Behaviour&>(attached), *info);
    host_.attached(attached, info, kind);
    return attached;
}

// --- scenes --------------------------------------------------------------------------------------

SceneGraph::SceneSlot* SceneGraph::slotOf(std::string_view scene, bool building) {
    // The first slot of that name wins. The pointer leads into scenes_, so don't keep it across a
    // change of that list.
    for (auto& slot : scenes_) {
        if (slot.name == scene && (building || !slot.building)) return &slot;
    }
    return nullptr;
}

const SceneGraph::SceneSlot* SceneGraph::slotOf(std::string_view scene) const { return const_cast<SceneGraph*>(this)->slotOf(scene, false); }

// The walk ends because each object hangs below a flagged root. A root gives itself.
SceneObject& SceneGraph::sceneRoot(SceneObject& object) const {
    SceneObject* at = &object;
    while (!Access::isSceneRoot(*at)) at = Access::parent(*at);
    return *at;
}

SceneObject& SceneGraph::addSlot(const std::string& name, bool building, std::shared_ptr<const SceneAssets> assets) {
    // The root has its own heap room, so references to it stay good when scenes_ grows and moves
    // its slots.
    scenes_.push_back({name, std::make_unique<SceneObject>(), building, std::move(assets)});
    SceneObject& root = *scenes_.back().root;
    Access::isSceneRoot(root) = true;
    // A root counts as active from the start. Activity below is the object's own flag and its
    // parent's, so under an inactive root nothing could wake.
    Access::activeInHierarchy(root) = true;
    root.setName(name);  // a scene root's name is its scene's
    Access::runtime(root) = &runtime_;
    return root;
}

const SceneAssets* SceneGraph::assetsOf(const SceneObject& object) const {
    // The walk up reads the tree and changes nothing.
    const SceneObject& root = sceneRoot(const_cast<SceneObject&>(object));
    for (const SceneSlot& slot : scenes_) {
        if (slot.root.get() == &root) return slot.assets.get();
    }
    return nullptr;
}

void SceneGraph::finishSlot(const std::string& name) {
    // From here on, lookups by name, loadedScenes and findComponents see the scene. An unknown
    // name changes nothing.
    if (SceneSlot* slot = slotOf(name, true)) slot->building = false;
}

void SceneGraph::unloadSlot(const std::string& name) {
    // Slots still building are found too, so a half-built scene can be dropped. `name` may be the
    // slot's own string (unloadAll passes it), so it must not be read after the slot is erased.
    SceneSlot* slot = slotOf(name, true);
    if (!slot || slot == &scenes_[0]) return;
    SceneObject* root = slot->root.get();
    std::vector<SceneObject*> stack;
    reserveMore(doomedObjects_, Access::children(*root).size());
    for (SceneObject* object : Access::children(*root)) markDestroyed(*object, stack);
    // This frees whatever else was doomed before, not just this scene's objects.
    sweep();
    // The slot goes last: sweep takes the doomed objects out of this root's list, so the root must
    // still exist then. It is found again by its root, not by the old slot pointer.
    std::erase_if(scenes_, [&](const SceneSlot& s) { return s.root.get() == root; });
}

void SceneGraph::unloadAll() {
    // Newest first, stopping before slot 0: with 3 slots, i is 2, then 1. Going backwards, an
    // erased slot shifts none of those still to visit.
    for (std::size_t i = scenes_.size(); i-- > 1;) unloadSlot(scenes_[i].name);
}

std::vector<std::string> SceneGraph::loadedScenes() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < scenes_.size(); ++i) {
        if (!scenes_[i].building) names.push_back(scenes_[i].name);
    }
    return names;
}

const platform::ChildList& SceneGraph::roots(std::string_view scene) const {
    // An unknown or unfinished scene gives this shared empty list, so callers can loop without a
    // check. For a loaded scene the result is the live list, not a copy.
    static const platform::ChildList none;
    const SceneSlot* slot = slotOf(scene);
    return slot ? Access::children(*slot->root) : none;
}

SceneObject* SceneGraph::find(std::string_view path) const {
    std::string_view scene = currentScene_;
    // "menu:Panel" looks for "Panel" in scene "menu"; plain "Panel" looks in the current scene.
    // The first colon splits, and an empty path finds nothing.
    if (const auto colon = path.find(':'); colon != std::string_view::npos) {
        scene = path.substr(0, colon);
        path = path.substr(colon + 1);
    }
    const SceneSlot* slot = slotOf(scene);
    return slot && !path.empty() ? slot->root->find(path) : nullptr;
}

std::vector<platform::Ref<Component>> SceneGraph::findComponents(const std::function<bool(const Component&)>& match,
                                                                 bool includeInactive) const {
    std::vector<platform::Ref<Component>> found;
    // The lambda can't name itself, so it is passed in as `self`. Skipping an inactive or
    // destroyed object skips what lies below it as well.
    auto walk = [&](auto& self, const SceneObject& object) -> void {
        if (object.destroyed() || (!includeInactive && !object.activeInHierarchy())) return;
        for (const auto& component : object.components()) {
            if (!component->destroyed() && match(*component)) found.emplace_back(component.get());
        }
        for (const SceneObject* child : object.children()) self(self, *child);
    };
    for (const auto& slot : scenes_) {
        if (slot.building) continue;
        for (const SceneObject* root : Access::children(*slot.root)) walk(walk, *root);
    }
    return found;
}

// --- the hierarchy -------------------------------------------------------------------------------

void SceneGraph::setActive(SceneObject& object, bool active) {
    // The object must have a parent, so it can't be a scene root.
    if (Access::activeSelf(object) == active) return;
    Access::activeSelf(object) = active;
    // Below an inactive parent just the object's own flag changes: with the flag on and the parent
    // off, the result is still off. The flag is read again when the parent wakes.
    propagateActive(object, active && Access::parent(object)->activeInHierarchy());
}

// Every walk down a hierarchy keeps its own stack: a hierarchy however deep never reaches the call stack.
void SceneGraph::propagateActive(SceneObject& top, bool active) {
    Walk walk;
    propagateActive(top, active, walk);
}

void SceneGraph::propagateActive(SceneObject& top, bool active, Walk& walk) {
    // No change at the top means that what lies below needs none either.
    if (!applyActive(top, active)) return;
    if (Access::children(top).empty()) return;
    // Each level visits its children as they were once the object's hooks had run: that list sits
    // in `walk.seen` from the level's `start` to its `end`, after its parent's, so a finished level
    // gives its room back by cutting the list where its own began.
    const std::size_t levelsBefore = walk.levels.size();
    // The walk's lists may be shared, so this call remembers where its own part begins.
    const std::size_t seenBefore = walk.seen.size();
    auto enter = [&walk](SceneObject& object) {
        const std::size_t start = walk.seen.size();
        walk.seen.insert(walk.seen.end(), Access::children(object).begin(), Access::children(object).end());
        walk.levels.push_back({&object, start, start, walk.seen.size()});
    };
    enter(top);
    // Take top with children A and B, and C below A. `seen` is [A, B]; entering A makes it [A, B,
    // C] with a level from 2 to 3; after C it is cut back to 2, and B is next.
    while (walk.levels.size() > levelsBefore) {
        Walk::Level& level = walk.levels.back();
        if (level.next == level.end) {
            walk.seen.resize(level.start);
            walk.levels.pop_back();
            continue;
        }
        SceneObject* object = level.object;
        // `seen` holds bare pointers. A child that a hook destroys is merely marked, so it can
        // still be read here, but no sweep may run during a walk. `level` must not be used after
        // `enter`, which grows the list it lies in.
        SceneObject* child = walk.seen[level.next++];
        // Hooks may have moved the child elsewhere meanwhile.
        if (Access::parent(*child) != object) continue;
        // The parent's state is asked afresh for each child, as a hook of an earlier child may
        // have switched the parent off.
        if (applyActive(*child, object->activeInHierarchy() && child->activeSelf()) && !Access::children(*child).empty()) enter(*child);
    }
    walk.seen.resize(seenBefore);
}

bool SceneGraph::applyActive(SceneObject& object, bool shown) {
    // A template is kept inactive whatever its flags say, and so its children stay inactive too.
    const bool active = shown && !Access::isTemplate(object);
    // The host hears of real changes and nothing else; false tells the walk not to go further
    // down.
    if (Access::activeInHierarchy(object) == active || Access::destroyed(object)) return false;
    // Set before the host is told, so hooks that ask already see the new state.
    Access::activeInHierarchy(object) = active;
    host_.activeChanged(object, active);
    return true;
}

void SceneGraph::activateRoots(const std::vector<SceneObject*>& created, SceneObject& root) {
    // Roots in file order; each wakes and enables its hierarchy before the next. One walk's lists
    // serve them all.
    Walk walk;
    for (SceneObject* object : created) {
        // `created` may hold objects from deeper down, which their root's walk reaches. The hooks
        // of an earlier root may also have moved or destroyed a later one.
        if (Access::parent(*object) == &root && !object->destroyed()) {
            propagateActive(*object, object->activeSelf() && root.activeInHierarchy(), walk);
        }
    }
}

void SceneGraph::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPose) {
    // Without a parent, the object goes to the top of its own scene. The new parent must not be
    // the object or lie below it, or walks up the tree would never reach a root.
    SceneObject& newParent = parent ? *parent : sceneRoot(object);
    // The world pose depends on the parent, so it is read before the links change.
    const platform::Vec3 position = object.position();
    const platform::Quat rotation = object.rotation();
    auto& siblings = Access::children(*Access::parent(object));
    siblings.erase(std::find(siblings.begin(), siblings.end(), &object));
    Access::parent(object) = &newParent;
    // The object goes last among its new siblings, even under the same parent: moving A within [A,
    // B, C] gives [B, C, A].
    Access::children(newParent).push_back(&object);
    host_.moved(object);
    if (keepWorldPose) {
        object.setPosition(position);
        object.setRotation(rotation);
    }
    // The new parent may differ in activity from the old one, so the object's state is worked out
    // again.
    propagateActive(object, object.activeSelf() && newParent.activeInHierarchy());
}

void SceneGraph::markPersistent(SceneObject& object) {
    // The whole hierarchy moves, not just the given object: this climbs to the ancestor directly
    // below the scene's root. A scene root itself can't be passed, as it has no parent.
    SceneObject* top = &object;
    while (!Access::isSceneRoot(*Access::parent(*top))) top = Access::parent(*top);
    SceneObject& persistentRoot = *scenes_[0].root;
    if (Access::parent(*top) == &persistentRoot) return;
    auto& siblings = Access::children(*Access::parent(*top));
    siblings.erase(std::find(siblings.begin(), siblings.end(), top));
    Access::parent(*top) = &persistentRoot;
    // Activity is not worked out again, since addSlot makes both roots active.
    Access::children(persistentRoot).push_back(top);
}

// --- spawning ------------------------------------------------------------------------------------

SceneObject& SceneGraph::spawn(const SceneObject& original, platform::Vec3 position, platform::Quat rotation) {
    // From each original object and component to its copy, so that handles can be redirected once
    // the whole copy exists.
    std::unordered_map<const platform::Object*, platform::Object*> copies;
    std::vector<std::pair<const Component*, Component*>> componentPairs;

    // The copy's hierarchy, with empty components of the same kinds, in the original's order.
    auto copyObject = [&](const SceneObject& from, SceneObject& parent) -> SceneObject& {
        SceneObject& to = createObject(parent, from.name());
        to.setTag(from.tag());
        // The flag is set without hooks; the copy wakes as a whole at the end.
        Access::activeSelf(to) = from.activeSelf();
        to.setLocalPosition(from.localPosition());
        to.setLocalRotation(from.localRotation());
        to.setLocalScale(from.localScale());
        copies[&from] = &to;
        // Parts marked for destruction this frame are still there to copy, whole.
        for (const auto& component : from.components()) {
            const platform::ClassInfo* info = nullptr;
            const ComponentKind* kind = nullptr;
            if (const auto* b = dynamic_cast<const Behaviour*>(component.get())) {
                info = &b->classInfo();
            } else if (!(kind = kindOf(*component))) {
                // A component that is neither a behaviour nor of a numbered kind is left out of
                // the copy.
                continue;
            }
            Component& attached = attach(to, info ? info->create() : kind->make(), info, kind);
            Access::enabled(attached) = component->enabled();
            copies[component.get()] = &attached;
            // Values wait for a second pass, because a field may point to a part of the hierarchy
            // that has not been copied yet.
            componentPairs.emplace_back(component.get(), &attached);
        }
        return to;
    };
    // The persistent scene takes the copy when no scene is current. A current scene must have a
    // slot, as the result is used unchecked.
    SceneObject& currentRoot = *slotOf(currentScene_.empty() ? kPersistentScene : currentScene_)->root;
    SceneObject& copy = copyObject(original, currentRoot);
    std::vector<std::pair<const SceneObject*, SceneObject*>> toCopy;  // an original and its copy's parent
    auto queueChildren = [&](const SceneObject& from, SceneObject& to) {
        const auto& children = from.children();
        // Pushed in reverse, since the last entry is taken first: for children A and B, A is
        // copied, then all below A, then B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) toCopy.emplace_back(*it, &to);
    };
    queueChildren(original, copy);
    while (!toCopy.empty()) {
        const auto next = toCopy.back();
        toCopy.pop_back();
        SceneObject& child = copyObject(*next.first, *next.second);
        // A template held inside the original stays one in the copy; the copy itself is live.
        Access::isTemplate(child) = next.first->isTemplate();
        queueChildren(*next.first, child);
    }
    // Just the top is renamed, "Coin" to "Coin(Clone)"; parts below keep their names.
    copy.setName(original.name() + "(Clone)");

    // Handles into the original hierarchy name the copy's counterparts.
    const Remap remap = [&](const platform::AnyRef& ref) {
        // A handle that leads outside the original, or to nothing alive, is not in the map and is
        // kept as it is.
        const auto it = copies.find(ref.getIfAlive());
        return it == copies.end() ? ref : platform::AnyRef::to(it->second);
    };
    // Handles can sit inside lists and event arguments, so the function calls itself on each item.
    auto remapValue = [&](auto& self, platform::FieldValue value) -> platform::FieldValue {
        if (auto* ref = std::get_if<platform::AnyRef>(&value.data)) {
            *ref = remap(*ref);
        } else if (auto* list = std::get_if<platform::FieldList>(&value.data)) {
            for (auto& item : *list) item = self(self, std::move(item));
        } else if (auto* event = std::get_if<platform::SceneEvent>(&value.data)) {
            for (auto& handler : event->handlers) {
                handler.target = remap(handler.target);
                handler.arg = self(self, std::move(handler.arg));
            }
        }
        return value;
    };
    // A behaviour's fields, or an engine component's copy of its own (else its settings).
    for (const auto& [from, to] : componentPairs) {
        const auto* b = dynamic_cast<const Behaviour*>(from);
        const ComponentKind* kind = b ? nullptr : kindOf(*from);
        if (kind && kind->copy) {
            kind->copy(*from, *to, remap);
            continue;
        }
        for (const auto& field : (b ? b->classInfo() : kind->info).fields) field.set(*to, remapValue(remapValue, field.get(*from)));
    }
    // The given pose replaces the one copied from the original; the scale stays.
    copy.setPosition(position);
    copy.setRotation(rotation);
    // Last, so that hooks run on a copy with its fields, handles and pose in place. If the
    // original's own flag is off, the copy stays asleep.
    propagateActive(copy, copy.activeSelf() && currentRoot.activeInHierarchy());
    return copy;
}

// --- destruction ---------------------------------------------------------------------------------

void SceneGraph::markDestroyed(SceneObject& object) {
    std::vector<SceneObject*> stack;
    markDestroyed(object, stack);
}

void SceneGraph::markDestroyed(SceneObject& object, std::vector<SceneObject*>& stack) {
    // A second call must not list the object again, or sweep would free it twice.
    if (Access::destroyed(object)) return;
    Access::destroyed(object) = true;
    // Just the top is listed; what lies below is marked here and freed along with it. `stack` must
    // come in empty, and is empty again at the end, so one can serve many calls.
    doomedObjects_.push_back(&object);
    stack.push_back(&object);
    while (!stack.empty()) {
        SceneObject& at = *stack.back();
        stack.pop_back();
        Access::destroyed(at) = true;
        for (auto& component : Access::components(at)) {
            Access::destroyed(*component) = true;
            host_.doomed(*component);
        }
        stack.insert(stack.end(), Access::children(at).rbegin(), Access::children(at).rend());  // in file order
    }
}

void SceneGraph::markDestroyed(Component& component) {
    if (component.destroyed()) return;
    Access::destroyed(component) = true;
    host_.doomed(component);
    doomedComponents_.push_back(&component);
}

void SceneGraph::freeObject(SceneObject& top) {
    std::vector<SceneObject*> order;
    freeObject(top, order);
}

void SceneGraph::freeObject(SceneObject& top, std::vector<SceneObject*>& order) {
    // Parents before children; freed the other way round, so no object outlives what it holds.
    order.assign(1, &top);
    // By index, as the list grows while it is read and iterators would go stale. For T with
    // children A and B, and C below A, the order is T, A, B, C, and C is freed first.
    for (std::size_t i = 0; i < order.size(); ++i) {
        order.insert(order.end(), Access::children(*order[i]).begin(), Access::children(*order[i]).end());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SceneObject& object = **it;
        // The children are already freed, so their pointers are dropped before the destructor
        // runs.
        Access::children(object).clear();
        object.~SceneObject();
        objectPool_.release(&object);
        --objectCount_;
    }
}

void SceneGraph::sweep() {
    if (doomedObjects_.empty() && doomedComponents_.empty()) return;

    // Take the doomed out of every list while they still exist, then free them.
    host_.sweeping();
    // The list is emptied before the work begins, so a component doomed while this runs waits for
    // the next sweep.
    for (Component* component : std::exchange(doomedComponents_, {})) {
        SceneObject& owner = component->gameObject();
        if (owner.destroyed()) continue;  // goes with its object
        auto& components = Access::components(owner);
        // Dropping the owning pointer frees the component.
        components.eraseIf([component](const platform::ComponentPtr& c) { return c.get() == component; });
    }
    // Each parent that stays loses its doomed children in one pass, however many there are (a scene
    // unloads as its roots leave the scene's root). A doomed object below a doomed one goes with it.
    std::vector<SceneObject*> tops;
    std::vector<SceneObject*> parents;
    tops.reserve(doomedObjects_.size());
    parents.reserve(doomedObjects_.size());
    for (SceneObject* object : std::exchange(doomedObjects_, {})) {
        SceneObject* parent = Access::parent(*object);
        // If Y was doomed and then its parent X, Y is skipped and X becomes a top. A scene root
        // belongs to its slot and is not freed here, so a doomed child of one still has to be a
        // top.
        if (Access::destroyed(*parent) && !Access::isSceneRoot(*parent)) continue;  // freed with its parent
        tops.push_back(object);
        parents.push_back(parent);
    }
    // Sorting brings equal parents together for `unique`: [R, P, R] becomes one R and one P.
    // std::less orders unrelated pointers, which plain < does not promise.
    std::sort(parents.begin(), parents.end(), std::less<>());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (SceneObject* parent : parents) Access::children(*parent).eraseIf([](const SceneObject* child) { return child->destroyed(); });
    std::vector<SceneObject*> order;
    // Freed after the loops above have read their flags and parents, and after the staying parents
    // have let go of them.
    for (SceneObject* object : tops) freeObject(*object, order);
}

}  // namespace engine
