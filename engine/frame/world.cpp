#include "engine/frame/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/access.hpp"
#include "engine/animation/clip_player.hpp"
#include "engine/scene/component_kinds.hpp"
#include "engine/animation/particle_effect.hpp"
#include "engine/frame/hook_pass.hpp"
#include "engine/render/camera.hpp"
#include "engine/settings/save_store.hpp"
#include "engine/settings/stored_settings.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;
using platform::SceneObject;

namespace {

// What the world asks of a component's class. A cast across a class hierarchy costs hundreds of
// instructions, and a load, activation and teardown ask it of every component, so the answers are
// found once per class by dynamic_cast and kept by the class's type_info, in a small cache of each
// thread's own (a slot taken by another class is simply worked out again).
struct ComponentClass {
    const std::type_info* type = nullptr;
    bool behaviour = false;
    bool player = false;
    bool collider = false;
    bool camera = false;
};

const ComponentClass& classOf(const Component& component) {
    thread_local std::array<ComponentClass, 64> cache{};
    const std::type_info& type = typeid(component);
    ComponentClass& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % cache.size()];
    if (slot.type != &type) {
        slot = {&type, dynamic_cast<const Behaviour*>(&component) != nullptr, dynamic_cast<const PlayingComponent*>(&component) != nullptr,
                dynamic_cast<const HeadlessCollider*>(&component) != nullptr, dynamic_cast<const HeadlessCamera*>(&component) != nullptr};
    }
    return slot;
}

Behaviour* asBehaviour(Component& component) { return classOf(component).behaviour ? static_cast<Behaviour*>(&component) : nullptr; }
HeadlessCollider* asCollider(Component& component) {
    return classOf(component).collider ? static_cast<HeadlessCollider*>(&component) : nullptr;
}
HeadlessCamera* asCamera(Component& component) { return classOf(component).camera ? static_cast<HeadlessCamera*>(&component) : nullptr; }
// A player is a second base of its class: the cast itself is still needed, for its few components.
PlayingComponent* asPlayer(Component& component) {
    return classOf(component).player ? dynamic_cast<PlayingComponent*>(&component) : nullptr;
}

// Room for `extra` more items: exactly that much when the list is empty (a list filled by one scene
// holds no spare half), and never less than doubling, so that repeated loads still grow it in steps.
template <typename T>
void reserveMore(std::vector<T>& list, std::size_t extra) {
    const std::size_t needed = list.size() + extra;
    if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.size()));
}

std::string describeException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// --- construction --------------------------------------------------------------------------------

World::World(const platform::Registry& registry, EngineConfig config)
    : registry_(registry),
      config_(std::move(config)),
      fps_(config_.fps > 0 ? config_.fps : EngineConfig::kDefaultFps),
      random_(config_.seed),
      loader_(registry, config_.scenesDir),
      dispatcher_(std::make_shared<ServiceDispatcher>()),
      ads_(std::make_unique<AdsStandin>(dispatcher_)),
      consent_(std::make_unique<ConsentStandin>(dispatcher_, config_.saveDir)),
      android_(std::make_unique<AndroidStandin>()),
      app_(std::make_unique<AppInfoStandin>()),
      clock_(config_.deviceClock ? config_.deviceClock : std::make_shared<DeviceClockStandin>()) {
    log_.setClock(time_.frameCounter(), time_.gameClock());
    registry_.resetStatics();

    settings_ = config_.saveDir.empty() ? std::make_unique<StoredSettings>(nullptr, log_)
                                        : StoredSettings::open(config_.saveDir, log_);

    for (const platform::ClassInfo* info : registry_.inOrder()) {
        classIndex_[info] = classes_.size();
        classes_.push_back({info, {}, {}});
    }
    addSceneSlot(kPersistentScene);
}

World::~World() {
    // No service callback may run while the game goes: stop their thread first.
    ads_.reset();
    consent_.reset();
    dispatcher_.reset();
    // Objects go without hooks, children before parents, so no handle names freed memory.
    scheduler_.clear();
    for (auto& c : classes_) {
        c.frame.clear();
        c.fixed.clear();
    }
    players_.clear();
    for (auto& slot : scenes_) Access::children(*slot.root).clear();
    objects_.clear();
}

platform::Settings& World::settings() { return *settings_; }

// --- the guard -----------------------------------------------------------------------------------

void World::reportError(const Behaviour* who, const SceneObject* where, std::string_view operation, std::string_view what) {
    std::string line = who ? who->classInfo().name : std::string("engine");
    if (where) line += " on '" + where->path() + "'";
    line += " (" + std::string(operation) + "): " + std::string(what);
    log_.error(line);
}

template <typename F>
void World::guarded(const Behaviour& who, std::string_view operation, F&& call) {
    try {
        call();
    } catch (...) {
        reportError(&who, &who.gameObject(), operation, describeException());
    }
}

// --- objects -------------------------------------------------------------------------------------

SceneObject& World::createObject(SceneObject& parent, std::string name) {
    auto object = std::make_unique<SceneObject>();
    SceneObject& created = *object;
    created.setName(std::move(name));
    Access::runtime(created) = this;
    Access::parent(created) = &parent;
    Access::children(parent).push_back(&created);
    Access::slot(created) = static_cast<std::uint32_t>(objects_.size());
    objects_.push_back(std::move(object));
    return created;
}

Component& World::attach(SceneObject& object, platform::ComponentPtr component, const platform::ClassInfo* info) {
    Component& attached = *component;
    Access::owner(attached) = &object;
    Access::components(object).push_back(std::move(component));
    if (info) {
        auto& behaviour = static_cast<Behaviour&>(attached);
        Access::classInfo(behaviour) = info;
        auto& lists = classes_[classIndex_.at(info)];
        if (info->hasFrame) lists.frame.push_back(&behaviour);
        if (info->hasFixedStep) lists.fixed.push_back(&behaviour);
    } else if (auto* player = asPlayer(attached)) {
        players_.push_back({&attached, player});
    } else if (auto* collider = asCollider(attached)) {
        physics_.add(*collider);
    } else if (auto* camera = asCamera(attached)) {
        cameras_.push_back(camera);
    }
    return attached;
}

World::SceneSlot* World::slotOf(std::string_view scene) {
    for (auto& slot : scenes_) {
        if (slot.name == scene) return &slot;
    }
    return nullptr;
}

const World::SceneSlot* World::slotOf(std::string_view scene) const {
    return const_cast<World*>(this)->slotOf(scene);
}

SceneObject& World::sceneRoot(SceneObject& object) const {
    SceneObject* at = &object;
    while (!Access::isSceneRoot(*at)) at = Access::parent(*at);
    return *at;
}

void World::refreshLive(Behaviour& b) {
    Access::live(b) = Access::started(b) && b.enabled() && !b.destroyed() && b.gameObject().activeInHierarchy();
}

// Every walk down a hierarchy keeps its own stack: a hierarchy however deep never reaches the call stack.
void World::propagateActive(SceneObject& top, bool active) {
    struct Level {
        SceneObject* object;
        std::vector<SceneObject*> children;  // as they were once the object's hooks had run
        std::size_t next;
    };
    if (!applyActive(top, active)) return;
    std::vector<Level> stack;
    stack.push_back({&top, Access::children(top), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        SceneObject* child = level.children[level.next++];
        // Hooks may have moved the child elsewhere meanwhile.
        if (Access::parent(*child) != level.object) continue;
        if (applyActive(*child, level.object->activeInHierarchy() && child->activeSelf())) {
            stack.push_back({child, Access::children(*child), 0});
        }
    }
}

bool World::applyActive(SceneObject& object, bool shown) {
    const bool active = shown && !Access::isTemplate(object);
    if (Access::activeInHierarchy(object) == active || Access::destroyed(object)) return false;
    Access::activeInHierarchy(object) = active;
    touchColliders(object, false);
    auto& components = Access::components(object);
    // A component that a hook adds on the way is woken and enabled by addComponent itself.
    const std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
        // What a hidden object plays stops.
        if (auto* player = asPlayer(*components[i]); player && !active) player->objectHidden();
        Behaviour* b = asBehaviour(*components[i]);
        if (!b || b->destroyed()) continue;
        if (active) {
            if (!Access::woken(*b)) {
                Access::woken(*b) = true;
                guarded(*b, "onWake", [b] { b->onWake(); });
            }
            if (b->enabled() && !b->destroyed() && object.activeInHierarchy()) {
                guarded(*b, "onEnable", [b] { b->onEnable(); });
                queueStart(*b);
            }
        }
        refreshLive(*b);
    }
    if (active) {
        for (auto& component : components) {
            if (auto* player = asPlayer(*component)) player->objectShown();
        }
    }
    return true;
}

void World::touchColliders(SceneObject& top, bool below) {
    auto touch = [this](SceneObject& object) {
        for (auto& component : Access::components(object)) {
            if (auto* collider = asCollider(*component); collider && !collider->destroyed()) {
                physics_.markDirty(*collider);
            }
        }
    };
    if (!below) {
        touch(top);
        return;
    }
    std::vector<SceneObject*> stack{&top};  // children pushed last first, so visited in order
    while (!stack.empty()) {
        SceneObject& object = *stack.back();
        stack.pop_back();
        touch(object);
        stack.insert(stack.end(), Access::children(object).rbegin(), Access::children(object).rend());
    }
}

void World::transformChanged(SceneObject& object) { touchColliders(object, true); }

void World::setActive(SceneObject& object, bool active) {
    if (Access::activeSelf(object) == active) return;
    Access::activeSelf(object) = active;
    propagateActive(object, active && Access::parent(object)->activeInHierarchy());
}

void World::setEnabled(Component& component, bool enabled) {
    if (Access::enabled(component) == enabled) return;
    Access::enabled(component) = enabled;
    if (auto* collider = asCollider(component)) physics_.markDirty(*collider);
    Behaviour* b = asBehaviour(component);
    if (!b) return;
    if (enabled && b->activeAndEnabled()) {
        guarded(*b, "onEnable", [b] { b->onEnable(); });
        queueStart(*b);
    }
    refreshLive(*b);
}

void World::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPose) {
    SceneObject& newParent = parent ? *parent : sceneRoot(object);
    const platform::Vec3 position = object.position();
    const platform::Quat rotation = object.rotation();
    auto& siblings = Access::children(*Access::parent(object));
    siblings.erase(std::find(siblings.begin(), siblings.end(), &object));
    Access::parent(object) = &newParent;
    Access::children(newParent).push_back(&object);
    touchColliders(object, true);
    if (keepWorldPose) {
        object.setPosition(position);
        object.setRotation(rotation);
    }
    propagateActive(object, object.activeSelf() && newParent.activeInHierarchy());
}

void World::markPersistent(SceneObject& object) {
    SceneObject* top = &object;
    while (!Access::isSceneRoot(*Access::parent(*top))) top = Access::parent(*top);
    SceneObject& persistentRoot = *scenes_[0].root;
    if (Access::parent(*top) == &persistentRoot) return;
    auto& siblings = Access::children(*Access::parent(*top));
    siblings.erase(std::find(siblings.begin(), siblings.end(), top));
    Access::parent(*top) = &persistentRoot;
    Access::children(persistentRoot).push_back(top);
}

// --- spawning ------------------------------------------------------------------------------------

platform::Ref<SceneObject> World::spawn(const SceneObject& original, platform::Vec3 position, platform::Quat rotation) {
    std::unordered_map<const platform::Object*, platform::Object*> copies;
    std::vector<std::pair<const Component*, Component*>> componentPairs;

    // The copy's hierarchy, with empty components of the same kinds, in the original's order.
    auto copyObject = [&](const SceneObject& from, SceneObject& parent) -> SceneObject& {
        SceneObject& to = createObject(parent, from.name());
        to.setTag(from.tag());
        Access::activeSelf(to) = from.activeSelf();
        to.setLocalPosition(from.localPosition());
        to.setLocalRotation(from.localRotation());
        to.setLocalScale(from.localScale());
        copies[&from] = &to;
        // Parts marked for destruction this frame are still there to copy, whole.
        for (const auto& component : from.components()) {
            platform::ComponentPtr fresh;
            const platform::ClassInfo* info = nullptr;
            if (const auto* b = dynamic_cast<const Behaviour*>(component.get())) {
                info = &b->classInfo();
                fresh = info->create();
            } else if (const auto* copyable = dynamic_cast<const CopyableComponent*>(component.get())) {
                fresh = copyable->makeEmpty();
            }
            if (!fresh) continue;
            Component& attached = attach(to, std::move(fresh), info);
            Access::enabled(attached) = component->enabled();
            copies[component.get()] = &attached;
            componentPairs.emplace_back(component.get(), &attached);
        }
        return to;
    };
    SceneObject& currentRoot = *slotOf(currentScene_.empty() ? kPersistentScene : currentScene_)->root;
    SceneObject& copy = copyObject(original, currentRoot);
    std::vector<std::pair<const SceneObject*, SceneObject*>> toCopy;  // an original and its copy's parent
    auto queueChildren = [&](const SceneObject& from, SceneObject& to) {
        const auto& children = from.children();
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
    copy.setName(original.name() + "(Clone)");

    // Handles into the original hierarchy name the copy's counterparts.
    const Remap remap = [&](const platform::AnyRef& ref) {
        const auto it = copies.find(ref.getIfAlive());
        return it == copies.end() ? ref : platform::AnyRef::to(it->second);
    };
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
    for (const auto& [from, to] : componentPairs) {
        if (const auto* b = dynamic_cast<const Behaviour*>(from)) {
            for (const auto& field : b->classInfo().fields) {
                field.set(static_cast<Behaviour&>(*to), remapValue(remapValue, field.get(*b)));
            }
        } else {
            dynamic_cast<CopyableComponent&>(*to).copyFrom(*from, remap);
        }
    }
    copy.setPosition(position);
    copy.setRotation(rotation);
    propagateActive(copy, copy.activeSelf() && currentRoot.activeInHierarchy());
    return platform::Ref<SceneObject>(&copy);
}

// --- destruction ---------------------------------------------------------------------------------

void World::markDestroyed(SceneObject& object) {
    if (Access::destroyed(object)) return;
    Access::destroyed(object) = true;
    doomedObjects_.push_back(&object);
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject& at = *stack.back();
        stack.pop_back();
        Access::destroyed(at) = true;
        for (auto& component : Access::components(at)) {
            Access::destroyed(*component) = true;
            if (Behaviour* b = asBehaviour(*component)) refreshLive(*b);
            if (auto* collider = asCollider(*component)) physics_.remove(*collider);
        }
        stack.insert(stack.end(), Access::children(at).rbegin(), Access::children(at).rend());  // in file order
    }
}

void World::markDestroyed(Component& component) {
    if (component.destroyed()) return;
    Access::destroyed(component) = true;
    if (Behaviour* b = asBehaviour(component)) refreshLive(*b);
    if (auto* collider = asCollider(component)) physics_.remove(*collider);
    doomedComponents_.push_back(&component);
}

void World::destroy(SceneObject& object, float delay) {
    if (delay > 0.0f) {
        scheduler_.destroyLater(platform::AnyRef::to(&object), time_.gameTime() + delay);
    } else {
        markDestroyed(object);
    }
}

void World::destroy(Component& component, float delay) {
    if (delay > 0.0f) {
        scheduler_.destroyLater(platform::AnyRef::to(&component), time_.gameTime() + delay);
    } else {
        markDestroyed(component);
    }
}

void World::freeObject(SceneObject& top) {
    // Parents before children; freed the other way round, so no object outlives what it holds.
    std::vector<SceneObject*> order{&top};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order.insert(order.end(), Access::children(*order[i]).begin(), Access::children(*order[i]).end());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SceneObject& object = **it;
        Access::children(object).clear();
        const std::uint32_t slot = Access::slot(object);
        if (slot + 1 != objects_.size()) {
            std::swap(objects_[slot], objects_.back());
            Access::slot(*objects_[slot]) = slot;
        }
        objects_.pop_back();
    }
}

void World::sweep() {
    if (doomedObjects_.empty() && doomedComponents_.empty()) return;

    // Take the doomed out of every list while they still exist, then free them.
    for (auto& lists : classes_) {
        std::erase_if(lists.frame, [](Behaviour* b) { return b->destroyed(); });
        std::erase_if(lists.fixed, [](Behaviour* b) { return b->destroyed(); });
    }
    std::erase_if(players_, [](const Player& p) { return p.component->destroyed(); });
    std::erase_if(cameras_, [](HeadlessCamera* c) { return c->destroyed(); });

    for (Component* component : std::exchange(doomedComponents_, {})) {
        SceneObject& owner = component->gameObject();
        if (owner.destroyed()) continue;  // goes with its object
        auto& components = Access::components(owner);
        std::erase_if(components, [component](const platform::ComponentPtr& c) { return c.get() == component; });
    }
    // Each parent that stays loses its doomed children in one pass, however many there are (a scene
    // unloads as its roots leave the scene's root). A doomed object below a doomed one goes with it.
    std::vector<SceneObject*> tops;
    std::vector<SceneObject*> parents;
    for (SceneObject* object : std::exchange(doomedObjects_, {})) {
        SceneObject* parent = Access::parent(*object);
        if (Access::destroyed(*parent) && !Access::isSceneRoot(*parent)) continue;  // freed with its parent
        tops.push_back(object);
        parents.push_back(parent);
    }
    std::sort(parents.begin(), parents.end(), std::less<>());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (SceneObject* parent : parents) std::erase_if(Access::children(*parent), [](const SceneObject* child) { return child->destroyed(); });
    for (SceneObject* object : tops) freeObject(*object);
}

// --- delayed calls and routines ------------------------------------------------------------------

void World::invoke(Behaviour& owner, std::string_view op, float delay) {
    const platform::OpInfo* info = owner.classInfo().op(op);
    if (!info) {
        reportError(&owner, &owner.gameObject(), "invoke", "no operation '" + std::string(op) + "'");
        return;
    }
    if (info->arg.kind != platform::ValueKind::None) {
        reportError(&owner, &owner.gameObject(), "invoke", "operation '" + std::string(op) + "' needs an argument");
        return;
    }
    scheduler_.invoke(owner, *info, time_.gameTime() + std::max(0.0f, delay));
}

void World::cancelInvokes(Behaviour& owner) { scheduler_.cancelInvokes(owner); }

void World::startRoutine(Behaviour& owner, platform::Routine routine) {
    if (!routine.valid()) return;
    guarded(owner, "routine", [&] { routine.resume(); });
    if (!routine.done()) scheduler_.keepRoutine(owner, std::move(routine), time_.gameTime());
}

// --- scenes --------------------------------------------------------------------------------------

std::vector<SceneObject*> World::build(const SceneDoc& doc, SceneObject& root) {
    std::vector<SceneObject*> created(doc.nodes.size(), nullptr);
    // The lists that grow by a whole scene take its size at once, so none is left with room for
    // up to as many again.
    reserveMore(objects_, doc.nodes.size());
    std::size_t roots = 0;
    std::vector<std::size_t> perClass(classes_.size(), 0);
    for (const NodeDoc& node : doc.nodes) {
        if (node.parent < 0) ++roots;
        for (const ComponentDoc& component : node.components) {
            if (component.kind == EngineKind::Behaviour) ++perClass[classIndex_.at(component.behaviour)];
        }
    }
    reserveMore(Access::children(root), roots);
    for (std::size_t c = 0; c < classes_.size(); ++c) {
        auto& lists = classes_[c];
        if (lists.info->hasFrame) reserveMore(lists.frame, perClass[c]);
        if (lists.info->hasFixedStep) reserveMore(lists.fixed, perClass[c]);
    }
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const NodeDoc& node = doc.nodes[i];
        SceneObject& parent = node.parent >= 0 ? *created[static_cast<std::size_t>(node.parent)] : root;
        SceneObject& object = createObject(parent, node.name);
        object.setTag(node.tag);
        Access::activeSelf(object) = node.active;
        Access::isTemplate(object) = node.isTemplate;
        object.setLocalPosition(node.position);
        object.setLocalRotation(node.rotation);
        object.setLocalScale(node.scale);
        created[i] = &object;
        Access::components(object).reserve(node.components.size());
        for (const ComponentDoc& component : node.components) {
            platform::ComponentPtr fresh;
            switch (component.kind) {
                case EngineKind::Behaviour: fresh = component.behaviour->create(); break;
                case EngineKind::TextLabel: fresh = makeComponent<HeadlessTextLabel>(); break;
                case EngineKind::Button: fresh = makeComponent<HeadlessButton>(); break;
                case EngineKind::Animator: fresh = makeComponent<HeadlessAnimator>(); break;
                case EngineKind::SoundSource: fresh = makeComponent<HeadlessSoundSource>(); break;
                case EngineKind::ClipPlayer: fresh = makeComponent<HeadlessClipPlayer>(); break;
                case EngineKind::ParticleEffect: fresh = makeComponent<HeadlessParticleEffect>(); break;
                case EngineKind::Camera: fresh = makeComponent<HeadlessCamera>(); break;
                case EngineKind::BoxCollider:
                case EngineKind::SphereCollider: fresh = makeComponent<HeadlessCollider>(); break;
            }
            Access::enabled(attach(object, std::move(fresh), component.behaviour)) = component.enabled;
        }
    }

    // A scene handler's behaviour: the loader checked that its object has one of that class.
    auto handlerTarget = [&](const HandlerDoc& handler) {
        for (const auto& candidate : Access::components(*created[static_cast<std::size_t>(handler.node)])) {
            const Behaviour* b = asBehaviour(*candidate);
            if (b && &b->classInfo() == handler.behaviour) return platform::AnyRef::to(candidate.get());
        }
        return platform::AnyRef{};
    };
    auto resolve = [&](auto& self, const PendingValue& value) -> platform::FieldValue {
        return std::visit(
            [&](const auto& v) -> platform::FieldValue {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, PendingRef>) {
                    if (v.node < 0) return {platform::AnyRef{}};
                    return {platform::AnyRef::to(v.target.pick(*created[static_cast<std::size_t>(v.node)]))};
                } else if constexpr (std::is_same_v<V, std::vector<PendingValue>>) {
                    platform::FieldList list;
                    list.reserve(v.size());
                    for (const auto& item : v) list.push_back(self(self, item));
                    return {std::move(list)};
                } else if constexpr (std::is_same_v<V, PendingEvent>) {
                    platform::SceneEvent event;
                    event.runtime = this;
                    for (const auto& handler : v.handlers) event.handlers.push_back({handlerTarget(handler), handler.op, self(self, handler.arg)});
                    return {std::move(event)};
                } else {
                    return {v};
                }
            },
            value.data);
    };
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const NodeDoc& node = doc.nodes[i];
        auto& components = Access::components(*created[i]);
        for (std::size_t c = 0; c < node.components.size(); ++c) {
            const ComponentDoc& described = node.components[c];
            Component& component = *components[c];
            switch (described.kind) {
                case EngineKind::Behaviour:
                    for (const auto& [field, value] : described.fields) field->set(static_cast<Behaviour&>(component), resolve(resolve, value));
                    break;
                case EngineKind::TextLabel: static_cast<HeadlessTextLabel&>(component).setText(described.text); break;
                case EngineKind::Button: {
                    auto& button = static_cast<HeadlessButton&>(component);
                    button.interactable = described.interactable;
                    for (const auto& handler : described.handlers) {
                        button.sceneHandlers().push_back({handlerTarget(handler), handler.op, resolve(resolve, handler.arg)});
                    }
                    break;
                }
                case EngineKind::Animator: static_cast<HeadlessAnimator&>(component).setController(described.controller); break;
                case EngineKind::SoundSource: static_cast<HeadlessSoundSource&>(component).playOnWake = described.playOnWake; break;
                case EngineKind::ClipPlayer: {
                    auto& player = static_cast<HeadlessClipPlayer&>(component);
                    player.defaultClipSettings() = described.clips.front();
                    for (std::size_t k = 1; k < described.clips.size(); ++k) player.addClip(described.clips[k]);
                    player.playOnWake = described.playOnWake;
                    break;
                }
                case EngineKind::ParticleEffect: {
                    auto& effect = static_cast<HeadlessParticleEffect&>(component);
                    effect.duration = described.duration;
                    effect.loop = described.loop;
                    effect.playOnWake = described.playOnWake;
                    break;
                }
                case EngineKind::Camera: {
                    auto& camera = static_cast<HeadlessCamera&>(component);
                    camera.setFieldOfView(described.fieldOfView);
                    camera.setClipPlanes(described.nearClip, described.farClip);
                    camera.setDepthTextureMode(described.depthTextureMode);
                    break;
                }
                case EngineKind::BoxCollider:
                case EngineKind::SphereCollider: {
                    auto& collider = static_cast<HeadlessCollider&>(component);
                    collider.shape = described.kind == EngineKind::BoxCollider ? ColliderShape::Box : ColliderShape::Sphere;
                    collider.center = described.center;
                    collider.size = described.size;
                    collider.radius = described.radius;
                    collider.trigger = described.trigger;
                    collider.kinematic = described.kinematic;
                    break;
                }
            }
        }
    }
    return created;
}

void World::activateRoots(const std::vector<SceneObject*>& created, SceneObject& root) {
    // Roots in file order; each wakes and enables its hierarchy before the next.
    for (SceneObject* object : created) {
        if (Access::parent(*object) == &root && !object->destroyed()) {
            propagateActive(*object, object->activeSelf() && root.activeInHierarchy());
        }
    }
}

SceneObject& World::addSceneSlot(const std::string& name) {
    scenes_.push_back({name, std::make_unique<SceneObject>()});
    SceneObject& root = *scenes_.back().root;
    Access::isSceneRoot(root) = true;
    Access::activeInHierarchy(root) = true;
    root.setName(name);  // a scene root's name is its scene's
    Access::runtime(root) = this;
    return root;
}

bool World::loadSceneNow(std::string_view name) {
    std::string error;
    auto doc = loader_.read(name, error);
    if (!doc) {
        log_.error(error);
        return false;
    }
    // Every scene but the persistent objects goes, with its pending calls and routines.
    for (std::size_t i = scenes_.size(); i-- > 1;) unloadSlot(scenes_[i].name);
    background_.clear();
    scheduler_.dropGone();
    currentScene_ = std::string(name);
    SceneObject& root = addSceneSlot(currentScene_);
    activateRoots(build(*doc, root), root);
    return true;
}

void World::unloadSlot(const std::string& name) {
    SceneSlot* slot = slotOf(name);
    if (!slot || slot == &scenes_[0]) return;
    for (SceneObject* object : Access::children(*slot->root)) markDestroyed(*object);
    sweep();
    std::erase_if(scenes_, [&](const SceneSlot& s) { return s.name == name && &s != &scenes_[0]; });
}

void World::loadScene(std::string_view name) { pendingScene_ = std::string(name); }

void World::loadSceneAdditive(std::string_view name) {
    background_.push_back({std::string(name), true, std::max(1, config_.backgroundFrames)});
}

void World::unloadSceneAdditive(std::string_view name) {
    background_.push_back({std::string(name), false, std::max(1, config_.backgroundFrames)});
}

bool World::isLoaded(std::string_view name) const { return name != kPersistentScene && slotOf(name) != nullptr; }

void World::advanceBackground() {
    if (background_.empty()) return;
    std::vector<BackgroundOp> done;
    std::erase_if(background_, [&](BackgroundOp& op) {
        if (--op.framesLeft > 0) return false;
        done.push_back(op);
        return true;
    });
    for (const auto& op : done) {
        if (!op.load) {
            if (op.name != currentScene_) unloadSlot(op.name);
            continue;
        }
        if (isLoaded(op.name)) continue;
        std::string error;
        auto doc = loader_.read(op.name, error);
        if (!doc) {
            log_.error(error);
            continue;
        }
        SceneObject& root = addSceneSlot(op.name);
        activateRoots(build(*doc, root), root);
    }
}

std::vector<std::string> World::loadedScenes() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < scenes_.size(); ++i) names.push_back(scenes_[i].name);
    return names;
}

const std::vector<SceneObject*>& World::roots(std::string_view scene) const {
    static const std::vector<SceneObject*> none;
    const SceneSlot* slot = slotOf(scene);
    return slot ? Access::children(*slot->root) : none;
}

SceneObject* World::find(std::string_view path) const {
    std::string_view scene = currentScene_;
    if (const auto colon = path.find(':'); colon != std::string_view::npos) {
        scene = path.substr(0, colon);
        path = path.substr(colon + 1);
    }
    const SceneSlot* slot = slotOf(scene);
    return slot && !path.empty() ? slot->root->find(path) : nullptr;
}

// --- the frame -----------------------------------------------------------------------------------

bool World::queueClick(platform::Button& button, std::optional<platform::FieldValue> argument) {
    auto* headless = dynamic_cast<HeadlessButton*>(&button);
    if (!button.activeAndEnabled() || (headless && !headless->interactable)) return false;
    queuedClicks_.push_back({platform::Ref<platform::Button>(&button), std::move(argument)});
    return true;
}

void World::queuePointerDown(SceneObject& object) { queuedPointerDowns_.emplace_back(&object); }

void World::callOperation(Behaviour& target, const platform::OpInfo& op, const platform::FieldValue& arg) {
    guarded(target, op.name, [&] { op.call(target, arg); });
}

void World::runInput() {
    input_.beginFrame();
    for (auto& ref : std::exchange(queuedPointerDowns_, {})) {
        SceneObject* object = ref.getIfAlive();
        if (!object || !object->activeInHierarchy() || object->destroyed()) continue;
        for (std::size_t i = 0; i < object->components().size(); ++i) {
            Behaviour* b = asBehaviour(*object->components()[i]);
            if (b && Access::live(*b)) guarded(*b, "onPointerDown", [b] { b->onPointerDown(); });
        }
    }
    for (auto& click : std::exchange(queuedClicks_, {})) {
        auto* button = dynamic_cast<HeadlessButton*>(click.button.getIfAlive());
        if (!button || !button->activeAndEnabled()) continue;
        // Handlers may rebind the button; run what was bound when the click came.
        const auto sceneHandlers = button->sceneHandlers();
        const auto codeHandlers = button->codeHandlers();
        runHandlers(sceneHandlers, &button->gameObject(), "Button click", click.argument ? &*click.argument : nullptr);
        for (const auto& handler : codeHandlers) {
            Behaviour* owner = handler.owner.getIfAlive();
            if (!owner || owner->destroyed()) {
                reportError(nullptr, &button->gameObject(), "Button click", "the behaviour that bound the button was destroyed");
                continue;
            }
            guarded(*owner, "button '" + button->gameObject().path() + "'", [&] { handler.run(*owner); });
        }
    }
}

void World::runHandlers(const std::vector<platform::SceneHandler>& handlers, const SceneObject* where, std::string_view source,
                        const platform::FieldValue* argument) {
    for (const auto& handler : handlers) {
        auto* target = dynamic_cast<Behaviour*>(handler.target.getIfAlive());
        if (!target || target->destroyed()) {
            reportError(nullptr, where, source, "the handler's behaviour for '" + handler.op->name + "' was destroyed");
            continue;
        }
        const bool takesArgument = handler.op->arg.kind != platform::ValueKind::None;
        const platform::FieldValue& arg = takesArgument && argument ? *argument : handler.arg;
        guarded(*target, handler.op->name, [&] { handler.op->call(*target, arg); });
    }
}

void World::settleServices() {
    ads_->advanceTo(time_.realTime());
    consent_->advanceTo(time_.realTime());
    dispatcher_->drain();
}

void World::runMainLoopQueue() {
    settleServices();
    for (auto& work : mainLoop_.take()) {
        try {
            work();
        } catch (...) {
            reportError(nullptr, nullptr, "main-loop work", describeException());
        }
    }
}

void World::runFixedSteps() {
    fixedAccumulator_ += time_.frameTime();
    const double step = EngineTime::kFixedStep;
    int steps = 0;
    // A small tolerance keeps float frame times from losing a step to rounding.
    while (fixedAccumulator_ + 1e-7 >= step) {
        fixedAccumulator_ -= step;
        if (++steps > kMaxFixedStepsPerFrame) {
            fixedAccumulator_ = 0.0;
            break;
        }
        const HookFailure failed = [this](Behaviour& b) { reportError(&b, &b.gameObject(), "onFixedStep", describeException()); };
        for (auto& lists : classes_) callOnFixedStep(lists.fixed, failed);
        physics_.step(exits_, enters_);
        deliverTriggers(exits_, false);
        deliverTriggers(enters_, true);
    }
}

void World::deliverTriggers(const std::vector<TriggerEvent>& events, bool enter) {
    const char* hook = enter ? "onTriggerEnter" : "onTriggerExit";
    for (const auto& event : events) {
        // Each side's behaviours hear of the other collider, while both still exist.
        for (int side = 0; side < 2; ++side) {
            platform::Collider* self = (side == 0 ? event.a : event.b).getIfAlive();
            platform::Collider* other = (side == 0 ? event.b : event.a).getIfAlive();
            if (!self || !other || self->destroyed() || other->destroyed()) break;
            auto& components = Access::components(self->gameObject());
            for (std::size_t i = 0; i < components.size(); ++i) {
                Behaviour* b = asBehaviour(*components[i]);
                if (!b || !b->activeAndEnabled() || other->destroyed()) continue;
                guarded(*b, hook, [&] { enter ? b->onTriggerEnter(*other) : b->onTriggerExit(*other); });
            }
        }
    }
}

void World::runFrameHooks() {
    const HookFailure failed = [this](Behaviour& b) { reportError(&b, &b.gameObject(), "onFrame", describeException()); };
    for (auto& lists : classes_) callOnFrame(lists.frame, failed);
}

void World::advancePlayers() {
    const float dt = time_.frameTime();
    // Animation events may add players (a spawn) or change controllers: walk by index, over the
    // players there were, and keep an animator's controller while its events run.
    const std::size_t count = players_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Player p = players_[i];
        if (!p.component->activeAndEnabled()) continue;
        auto* animator = dynamic_cast<HeadlessAnimator*>(p.component);
        if (!animator) {
            p.playing->advance(dt);
            continue;
        }
        const auto controller = animator->controller();
        animator->advance(dt);
        runAnimationEvents(*animator, animator->takeFiredEvents());
    }
}

void World::runAnimationEvents(HeadlessAnimator& animator, const std::vector<const platform::AnimationEvent*>& fired) {
    SceneObject& object = animator.gameObject();
    for (const platform::AnimationEvent* event : fired) {
        auto& components = Access::components(object);
        bool received = false;
        for (std::size_t i = 0; i < components.size(); ++i) {
            Behaviour* b = asBehaviour(*components[i]);
            if (!b || b->destroyed()) continue;
            const platform::OpInfo* op = b->classInfo().op(event->op);
            if (!op || op->arg.kind != platform::ValueKind::None) continue;
            received = true;
            if (b->activeAndEnabled()) guarded(*b, op->name, [&] { op->call(*b, {}); });
        }
        if (!received) reportError(nullptr, &object, "animation event", "no behaviour here has an operation '" + event->op + "' without argument");
    }
}

// The frame, in the order of the header's list.
void World::step() {
    beginFrame();
    runInput();            // 1
    runMainLoopQueue();    // 2
    runStarts();           // 3
    runFixedSteps();       // 4
    runStarts();           // 5
    runFrameHooks();
    advancePlayers();
    runDelayedCalls();     // 6
    runRoutines();         // 7
    runDelayedDestroys();  // 8
    sweep();
    runSceneLoads();       // 9
}

void World::beginFrame() {
    const double seconds = overriddenFrames_ > 0 ? frameTimeOverride_ : 1.0 / frameRate();
    if (overriddenFrames_ > 0) --overriddenFrames_;
    time_.beginFrame(seconds);
    clock_->advance(seconds);
}

void World::runStarts() {
    scheduler_.runStarts([this](Behaviour& b) {
        if (Access::started(b) || !b.activeAndEnabled()) return;
        Access::started(b) = true;
        guarded(b, "onStart", [&b] { b.onStart(); });
        refreshLive(b);
    });
}

void World::runDelayedCalls() {
    scheduler_.runDueCalls(time_.gameTime(), [this](Behaviour& b, const platform::OpInfo& op) {
        guarded(b, op.name, [&] { op.call(b, {}); });
    });
}

void World::runRoutines() {
    scheduler_.resumeRoutines(time_.gameTime(), [this](Behaviour& owner, platform::Routine& routine) {
        guarded(owner, "routine", [&] { routine.resume(); });
    });
}

void World::runDelayedDestroys() {
    scheduler_.runDueDestroys(time_.gameTime(), [this](platform::Object& target) {
        if (auto* object = dynamic_cast<SceneObject*>(&target)) {
            markDestroyed(*object);
        } else if (auto* component = dynamic_cast<Component*>(&target)) {
            markDestroyed(*component);
        }
    });
}

void World::runSceneLoads() {
    if (pendingScene_) loadSceneNow(*std::exchange(pendingScene_, std::nullopt));
    advanceBackground();
}

void World::quit() { settings_->quit(); }

}  // namespace engine

// --- run-time components, the frame rate -----------------------------------------------------------

namespace engine {

platform::Ref<Component> World::addComponent(SceneObject& object, std::string_view kind) { return addComponent(object, kind, {}); }

// --- cameras and ray casts -----------------------------------------------------------------------

platform::Ref<platform::Camera> World::mainCamera() { return platform::Ref<platform::Camera>(findMainCamera()); }

HeadlessCamera* World::findMainCamera() const {
    for (HeadlessCamera* camera : cameras_) {
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

std::optional<platform::RayHit> World::raycastFromScreen(platform::Vec2 screenPoint) {
    const HeadlessCamera* camera = findMainCamera();
    if (!camera) return std::nullopt;
    const ViewRay ray = camera->rayThrough(screenPoint, kHeadlessScreen);
    const auto hit = physics_.raycast(ray.origin, ray.direction, ray.length);
    if (!hit) return std::nullopt;
    return platform::RayHit{platform::Ref<platform::Collider>(hit->collider), hit->point, hit->distance};
}

platform::Ref<Component> World::addComponent(SceneObject& object, std::string_view kind,
                                             const std::function<void(Component&)>& setup) {
    if (object.destroyed()) {
        reportError(nullptr, &object, "addComponent", "the object is destroyed");
        return {};
    }
    const platform::ClassInfo* info = registry_.find(kind);
    platform::ComponentPtr fresh;
    if (info) {
        fresh = info->create();
    } else if (const EngineComponentKind* engineKind = findEngineComponentKind(kind)) {
        fresh = engineKind->make();
    } else {
        reportError(nullptr, &object, "addComponent", "no component kind '" + std::string(kind) + "'");
        return {};
    }
    Component& added = attach(object, std::move(fresh), info);
    if (setup) setup(added);
    // As a spawned behaviour does: awake and enabled now, started before its next frame.
    Behaviour* b = asBehaviour(added);
    if (b && object.activeInHierarchy() && !b->destroyed()) {
        Access::woken(*b) = true;
        guarded(*b, "onWake", [b] { b->onWake(); });
        if (b->activeAndEnabled()) {
            guarded(*b, "onEnable", [b] { b->onEnable(); });
            queueStart(*b);
        }
        refreshLive(*b);
    }
    // A player set to play on wake plays as it arrives on an active object, as on a shown one.
    if (auto* player = asPlayer(added); player && object.activeInHierarchy()) player->objectShown();
    return platform::Ref<Component>(&added);
}

std::vector<platform::Ref<Component>> World::findComponents(const std::function<bool(const Component&)>& match,
                                                            bool includeInactive) {
    std::vector<platform::Ref<Component>> found;
    auto walk = [&](auto& self, const SceneObject& object) -> void {
        if (object.destroyed() || (!includeInactive && !object.activeInHierarchy())) return;
        for (const auto& component : object.components()) {
            if (!component->destroyed() && match(*component)) found.emplace_back(component.get());
        }
        for (const SceneObject* child : object.children()) self(self, *child);
    };
    for (const auto& slot : scenes_) {
        for (const SceneObject* root : Access::children(*slot.root)) walk(walk, *root);
    }
    return found;
}

int World::frameRate() const {
    const int asked = time_.targetFrameRate();
    return asked > 0 && asked < fps_ ? asked : fps_;
}

void World::setNextFrameTimes(double seconds, int count) {
    frameTimeOverride_ = seconds;
    overriddenFrames_ = seconds > 0.0 ? std::max(0, count) : 0;
}

int World::framesFor(double seconds) const {
    constexpr double kRounding = 1e-9;
    constexpr double kMost = std::numeric_limits<int>::max();
    double frames = 0.0;
    double left = seconds;
    if (overriddenFrames_ > 0 && left > kRounding) {
        const double longFrames = std::min<double>(overriddenFrames_, std::ceil(left / frameTimeOverride_ - kRounding));
        frames = longFrames;
        left -= longFrames * frameTimeOverride_;
    }
    if (left > kRounding) frames += std::ceil(left * frameRate() - kRounding);
    return static_cast<int>(std::clamp(frames, 0.0, kMost));
}

}  // namespace engine
