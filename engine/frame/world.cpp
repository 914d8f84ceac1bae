/*
 * Runs the game one frame at a time: step() takes input, service callbacks, starts, fixed steps,
 * frame hooks, players, delayed calls, routines, destroys and scene loads in a fixed order. The
 * scene graph holds the objects; attached, activeChanged, doomed and sweeping turn its changes
 * into the world's own lists of raw pointers to behaviours, players, cameras and colliders. A
 * behaviour is woken, enabled and then started, and its `live` flag sums up whether the per-frame
 * passes may call it. Hooks run inside guarded or the hook pass, so one that throws becomes a line
 * in the log and the frame goes on. A scene is built in two passes, objects first and field values
 * second, before any of its hooks run.
 */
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

// Whether a component's class is a behaviour, and whether it is the collider class. A cast across a
// class hierarchy costs hundreds of instructions, and a load, activation and teardown ask it of
// every component, so the answers are found once per class by dynamic_cast and kept by the class's
// type_info, in a small cache of each thread's own (a slot taken by another class is worked out again).
struct ComponentClass {
    // Null marks an unused slot; no type_info has that address.
    const std::type_info* type = nullptr;
    bool behaviour = false;
    bool collider = false;
};

const ComponentClass& classOf(const Component& component) {
    // The reference returned is good until this thread's next call, which may give the slot to
    // another class. The callers read one flag from it at once and do not keep it.
    thread_local std::array<ComponentClass, 64> cache{};
    const std::type_info& type = typeid(component);
    // The lowest four bits of an aligned address say little, so they are shifted out. Addresses
    // 0x1000 and 0x1010 give 256 and 257, hence slots 0 and 1; 0x1400 gives 320, which is slot 0
    // again and displaces the first.
    ComponentClass& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % cache.size()];
    // Addresses are compared, not the types. If a class had two type_info objects, the answers
    // would be worked out again but still be right.
    if (slot.type != &type) {
        slot = {&type, dynamic_cast<const Behaviour*>(&component) != nullptr, dynamic_cast<const HeadlessCollider*>(&component) != nullptr};
    }
    return slot;
}

// The dynamic_cast behind the cached flag has settled the class, so the static_cast holds for
// every object of it.
Behaviour* asBehaviour(Component& component) { return classOf(component).behaviour ? static_cast<Behaviour*>(&component) : nullptr; }

// An engine component's part in the frame, by the role of its kind.
PlayingComponent* playerOf(Component& component) {
    if (classOf(component).behaviour) return nullptr;  // known per class, without a cast
    // Null for a component without a kind and for a kind that plays nothing, so callers test the
    // result.
    const ComponentKind* kind = kindOf(component);
    return kind && kind->playing ? kind->playing(component) : nullptr;
}
// The colliders' role belongs to the physics world's one collider class.
HeadlessCollider* colliderOf(Component& component) {
    return classOf(component).collider ? static_cast<HeadlessCollider*>(&component) : nullptr;
}

std::string describeException() {
    // Must be called while an exception is being handled: a bare throw with none in flight ends
    // the program.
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
    // Comes before the settings are made, since they are handed this log.
    log_.setClock(time_.frameCounter(), time_.gameClock());
    registry_.resetStatics();

    // Without a save directory the settings get a null store, and no path is opened.
    settings_ = config_.saveDir.empty() ? std::make_unique<StoredSettings>(nullptr, log_)
                                        : StoredSettings::open(config_.saveDir, log_);

    for (const platform::ClassInfo* info : registry_.inOrder()) {
        // The index is taken before the push, so the first class gets 0. The list is filled here
        // and nowhere else, which keeps the indexes valid and makes the hook passes go class by
        // class in the registry's order.
        classIndex_[info] = classes_.size();
        classes_.push_back({info, {}, {}});
    }
}

World::~World() {
    // No service callback may run while the game goes: stop their thread first.
    ads_.reset();
    consent_.reset();
    dispatcher_.reset();
    // Objects go without hooks, children before parents, so no handle names freed memory.
    scheduler_.clear();
    // These lists point into objects that freeAll is about to free, so they are emptied first.
    for (auto& c : classes_) {
        c.frame.clear();
        c.fixed.clear();
    }
    players_.clear();
    graph_.freeAll();
}

platform::Settings& World::settings() { return *settings_; }

// --- the guard -----------------------------------------------------------------------------------

void World::reportError(const Behaviour* who, const SceneObject* where, std::string_view operation, std::string_view what) {
    // Gives lines such as "Door on 'Level/Gate' (onStart): no key", or "engine (main-loop work):
    // no key" when there is neither a behaviour nor an object to name.
    std::string line = who ? who->classInfo().name : std::string("engine");
    if (where) line += " on '" + where->path() + "'";
    line += " (" + std::string(operation) + "): " + std::string(what);
    log_.error(line);
}

template <typename F>
void World::guarded(const Behaviour& who, std::string_view operation, F&& call) {
    // `who` is read again after a throw, so it must outlive the call. A hook may destroy its own
    // behaviour all the same, since destroy marks it and leaves the sweep for later.
    try {
        call();
    } catch (...) {
        reportError(&who, &who.gameObject(), operation, describeException());
    }
}

// --- objects -------------------------------------------------------------------------------------

// --- what the scene graph's changes mean for the frame ---------------------------------------------

void World::attached(Component& attached, const platform::ClassInfo* info, const ComponentKind* kind) {
    // A behaviour comes with its class info, an engine component with its kind. When `info` is
    // null, `kind` is used unchecked, so one of the two must be set.
    if (info) {
        auto& behaviour = static_cast<Behaviour&>(attached);
        auto& lists = classes_[classIndex_.at(info)];
        // The behaviour joins before it has started; the pass skips it until it is live. A class
        // without the hook keeps an empty list.
        if (info->hasFrame) lists.frame.push_back(&behaviour);
        if (info->hasFixedStep) lists.fixed.push_back(&behaviour);
        return;
    }
    // The list of the frame that the kind's components join.
    switch (kind->role) {
        case KindRole::Plain: break;
        // The playing side is looked up once and stored, so advancePlayers needs no lookup per
        // frame.
        case KindRole::Player: players_.push_back({&attached, kind->playing(attached)}); break;
        case KindRole::Collider: physics_.add(static_cast<HeadlessCollider&>(attached)); break;
        case KindRole::Camera: cameras_.push_back(&static_cast<HeadlessCamera&>(attached)); break;
    }
}

void World::refreshLive(Behaviour& b) {
    // The hook pass reads this one flag in place of four tests. It is not worked out on demand, so
    // whatever changes one of the four must call this afterwards, or the behaviour goes on being
    // called, or skipped, wrongly.
    Access::live(b) = Access::started(b) && b.enabled() && !b.destroyed() && b.gameObject().activeInHierarchy();
}

void World::activeChanged(SceneObject& object, bool active) {
    touchColliders(object, false);
    auto& components = Access::components(object);
    // A component that a hook adds on the way is woken and enabled by addComponent itself.
    const std::size_t count = components.size();
    // Goes by index because a hook may add a component and so move the vector's contents.
    for (std::size_t i = 0; i < count; ++i) {
        // What a hidden object plays stops.
        if (!active) {
            if (auto* player = playerOf(*components[i])) player->objectHidden();
        }
        Behaviour* b = asBehaviour(*components[i]);
        if (!b || b->destroyed()) continue;
        if (active) {
            // The flag is set before the hook runs, so an onWake that hides and shows its own
            // object does not wake the behaviour twice. One that throws counts as woken.
            if (!Access::woken(*b)) {
                Access::woken(*b) = true;
                guarded(*b, "onWake", [b] { b->onWake(); });
            }
            // onWake may have disabled or destroyed the behaviour, or hidden the object, so all
            // three are asked again.
            if (b->enabled() && !b->destroyed() && object.activeInHierarchy()) {
                guarded(*b, "onEnable", [b] { b->onEnable(); });
                queueStart(*b);
            }
        }
        refreshLive(*b);
    }
    if (active) {
        // A loop of its own, so that a player set to play on wake starts after the hooks above
        // have had the chance to set it up.
        for (auto& component : components) {
            if (auto* player = playerOf(*component)) player->objectShown();
        }
    }
}

void World::touchColliders(SceneObject& top, bool below) {
    std::vector<SceneObject*> stack{&top};  // children pushed last first, so visited in order
    while (!stack.empty()) {
        SceneObject& object = *stack.back();
        stack.pop_back();
        for (auto& component : Access::components(object)) {
            // A destroyed collider is taken out of the physics world by doomed, so it is not
            // marked again.
            if (auto* collider = colliderOf(*component); collider && !collider->destroyed()) {
                physics_.markDirty(*collider);
            }
        }
        // With children A and B, B is pushed first and A last, so A and all below it are visited
        // before B.
        if (below) stack.insert(stack.end(), Access::children(object).rbegin(), Access::children(object).rend());
    }
}

// The world pose of a child follows from its parent's, so the colliders of the whole subtree are
// marked. The same holds for a move to another parent.
void World::transformChanged(SceneObject& object) { touchColliders(object, true); }

void World::moved(SceneObject& object) { touchColliders(object, true); }

void World::setActive(SceneObject& object, bool active) { graph_.setActive(object, active); }

void World::setEnabled(Component& component, bool enabled) {
    // Setting the same value again does nothing, so onEnable runs just on a real change.
    if (Access::enabled(component) == enabled) return;
    Access::enabled(component) = enabled;
    if (auto* collider = colliderOf(component)) physics_.markDirty(*collider);
    Behaviour* b = asBehaviour(component);
    if (!b) return;
    // The flag above must already be set, as activeAndEnabled reads it. On a hidden object this is
    // false, and activeChanged calls onEnable when the object is shown.
    if (enabled && b->activeAndEnabled()) {
        guarded(*b, "onEnable", [b] { b->onEnable(); });
        queueStart(*b);
    }
    refreshLive(*b);
}

void World::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPose) { graph_.setParent(object, parent, keepWorldPose); }

void World::markPersistent(SceneObject& object) { graph_.markPersistent(object); }

platform::Ref<SceneObject> World::spawn(const SceneObject& original, platform::Vec3 position, platform::Quat rotation) {
    return platform::Ref<SceneObject>(&graph_.spawn(original, position, rotation));
}

// --- destruction ---------------------------------------------------------------------------------

void World::doomed(Component& component) {
    if (Behaviour* b = asBehaviour(component)) {
        // Clears the live flag, so a pass that is under way skips the behaviour. It stays in the
        // lists until sweeping, because erasing it now would shift the entries under a pass that
        // walks by index.
        refreshLive(*b);
    } else if (auto* collider = colliderOf(component)) {
        physics_.remove(*collider);
    }
}

void World::sweeping() {
    for (auto& lists : classes_) {
        // In step the sweep comes after the passes, so nothing is walking these lists. Colliders
        // are not among them, having left the physics world in doomed.
        std::erase_if(lists.frame, [](Behaviour* b) { return b->destroyed(); });
        std::erase_if(lists.fixed, [](Behaviour* b) { return b->destroyed(); });
    }
    scheduler_.dropDestroyedStarts();
    std::erase_if(players_, [](const Player& p) { return p.component->destroyed(); });
    std::erase_if(cameras_, [](HeadlessCamera* c) { return c->destroyed(); });
}

void World::destroy(SceneObject& object, float delay) {
    // A delay of zero or less marks the object now. Otherwise the scheduler keeps a handle and the
    // due time: at game time 10 with a delay of 2.5 the object is marked in the first frame whose
    // game time reaches 12.5.
    if (delay > 0.0f) {
        scheduler_.destroyLater(platform::AnyRef::to(&object), time_.gameTime() + delay);
    } else {
        graph_.markDestroyed(object);
    }
}

void World::destroy(Component& component, float delay) {
    if (delay > 0.0f) {
        scheduler_.destroyLater(platform::AnyRef::to(&component), time_.gameTime() + delay);
    } else {
        graph_.markDestroyed(component);
    }
}

// --- delayed calls and routines ------------------------------------------------------------------

void World::invoke(Behaviour& owner, std::string_view op, float delay) {
    // The name is looked up when the call is asked for, so a wrong one is reported at once and not
    // when the delay has passed.
    const platform::OpInfo* info = owner.classInfo().op(op);
    if (!info) {
        reportError(&owner, &owner.gameObject(), "invoke", "no operation '" + std::string(op) + "'");
        return;
    }
    // A delayed call has no argument to pass: runDelayedCalls hands the operation an empty value.
    if (info->arg.kind != platform::ValueKind::None) {
        reportError(&owner, &owner.gameObject(), "invoke", "operation '" + std::string(op) + "' needs an argument");
        return;
    }
    // A negative delay counts as 0. Even then the call is not made here but by runDelayedCalls.
    scheduler_.invoke(owner, *info, time_.gameTime() + std::max(0.0f, delay));
}

void World::cancelInvokes(Behaviour& owner) { scheduler_.cancelInvokes(owner); }

void World::startRoutine(Behaviour& owner, platform::Routine routine) {
    if (!routine.valid()) return;
    // The first stretch runs inside this call, before startRoutine returns. A routine that ends
    // there does not reach the scheduler.
    guarded(owner, "routine", [&] { routine.resume(); });
    if (!routine.done()) scheduler_.keepRoutine(owner, std::move(routine), time_.gameTime());
}

// --- scenes --------------------------------------------------------------------------------------

std::vector<SceneObject*> World::build(const SceneDoc& doc, SceneObject& root) {
    // created[i] is the object of node i. Parents are looked up in it while it is being filled, so
    // a node must come after its parent in the document.
    std::vector<SceneObject*> created(doc.nodes.size(), nullptr);
    // The lists that grow by a whole scene take its size at once, so none is left with room for
    // up to as many again.
    std::size_t roots = 0;
    std::vector<std::size_t> perClass(classes_.size(), 0);
    for (const NodeDoc& node : doc.nodes) {
        if (node.parent < 0) ++roots;
        for (const ComponentDoc& component : node.components) {
            if (component.behaviour) ++perClass[classIndex_.at(component.behaviour)];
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
        SceneObject& object = graph_.createObject(parent, node.name);
        object.setTag(node.tag);
        // The flags are written directly, not through setActive, so no hook or notice goes out for
        // a half-built scene. activateRoots does the waking once build has returned.
        Access::activeSelf(object) = node.active;
        Access::isTemplate(object) = node.isTemplate;
        object.setLocalPosition(node.position);
        object.setLocalRotation(node.rotation);
        object.setLocalScale(node.scale);
        created[i] = &object;
        for (const ComponentDoc& component : node.components) {
            platform::ComponentPtr fresh = component.behaviour ? component.behaviour->create() : component.engineKind->make();
            // attach puts the component into the frame's lists through attached. The enabled flag
            // is again written directly, since setEnabled could call onEnable before the fields
            // have their values.
            Access::enabled(graph_.attach(object, std::move(fresh), component.behaviour, component.engineKind)) = component.enabled;
        }
    }

    // A scene handler's behaviour: the loader checked that its object has one of that class.
    auto handlerTarget = [&](const HandlerDoc& handler) {
        for (const auto& candidate : Access::components(*created[static_cast<std::size_t>(handler.node)])) {
            const Behaviour* b = asBehaviour(*candidate);
            // Compares the addresses of the class infos, so the exact class must match. If an
            // object has two behaviours of the class, the first is taken.
            if (b && &b->classInfo() == handler.behaviour) return platform::AnyRef::to(candidate.get());
        }
        return platform::AnyRef{};
    };
    // Turns a value read from the file into one a setter takes, replacing node numbers by handles
    // to the objects created above. Lists and event arguments nest, and a lambda cannot name
    // itself, so it is passed along as `self`.
    auto resolve = [&](auto& self, const PendingValue& value) -> platform::FieldValue {
        return std::visit(
            [&](const auto& v) -> platform::FieldValue {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, PendingRef>) {
                    // A negative node number stands for an empty reference and must not reach the
                    // index below.
                    if (v.node < 0) return {platform::AnyRef{}};
                    return {platform::AnyRef::to(v.target.pick(*created[static_cast<std::size_t>(v.node)]))};
                } else if constexpr (std::is_same_v<V, std::vector<PendingValue>>) {
                    platform::FieldList list;
                    list.reserve(v.size());
                    for (const auto& item : v) list.push_back(self(self, item));
                    return {std::move(list)};
                } else if constexpr (std::is_same_v<V, PendingEvent>) {
                    platform::SceneEvent event;
                    // The event is told which world it belongs to, since the document knows
                    // nothing of one.
                    event.runtime = this;
                    for (const auto& handler : v.handlers) event.handlers.push_back({handlerTarget(handler), handler.op, self(self, handler.arg)});
                    return {std::move(event)};
                } else {
                    return {v};
                }
            },
            value.data);
    };
    // A second pass, because a field of node 0 may refer to node 5, which does not exist until the
    // first pass is over.
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const NodeDoc& node = doc.nodes[i];
        auto& components = Access::components(*created[i]);
        // Fields of behaviours and settings of engine components alike, as their tables bind them.
        for (std::size_t c = 0; c < node.components.size(); ++c) {
            // The positions match those in the document because components were attached in its
            // order and no hook has run that could have added another.
            Component& component = *components[c];
            for (const auto& [field, value] : node.components[c].fields) field->set(component, resolve(resolve, value));
        }
    }
    return created;
}

bool World::loadSceneNow(std::string_view name) {
    std::string error;
    // The new scene is read before the old one goes, so a file that cannot be read leaves the
    // present scene running.
    auto doc = loader_.read(name, error);
    if (!doc) {
        log_.error(error);
        return false;
    }
    // Every scene but the persistent objects goes, with its pending calls and routines.
    graph_.unloadAll();
    // Background loads and unloads still waiting were asked for by the scene that has gone, so
    // they are dropped with it.
    background_.clear();
    scheduler_.dropGone();
    graph_.setCurrentScene(std::string(name));
    SceneObject& root = graph_.addSlot(graph_.currentScene());
    // build has set all fields by the time activateRoots starts the waking, so onWake can rely on
    // references to other objects of the scene.
    graph_.activateRoots(build(*doc, root), root);
    return true;
}

// Just notes the name; runSceneLoads does the work at the end of the frame. Of two calls in one
// frame, the later one wins.
void World::loadScene(std::string_view name) { pendingScene_ = std::string(name); }

void World::loadSceneAdditive(std::string_view name) {
    // At least one frame, so that a setting of 0 or less still goes through the countdown in
    // advanceBackground.
    background_.push_back({std::string(name), true, std::max(1, config_.backgroundFrames)});
}

void World::unloadSceneAdditive(std::string_view name) {
    background_.push_back({std::string(name), false, std::max(1, config_.backgroundFrames)});
}

bool World::isLoaded(std::string_view name) const { return name != kPersistentScene && graph_.hasSlot(name); }

void World::advanceBackground() {
    if (background_.empty()) return;
    // Finished entries are copied out before any is carried out, because loading runs hooks, and
    // those may add to background_.
    std::vector<BackgroundOp> done;
    std::erase_if(background_, [&](BackgroundOp& op) {
        // The frame of the request counts. With three frames asked for in frame 10, the count goes
        // to 2, 1 and 0 at the ends of frames 10, 11 and 12, and the load happens in frame 12.
        if (--op.framesLeft > 0) return false;
        done.push_back(op);
        return true;
    });
    for (const auto& op : done) {
        if (!op.load) {
            // The current scene is not unloaded this way; it goes when another scene replaces it.
            if (op.name != graph_.currentScene()) graph_.unloadSlot(op.name);
            continue;
        }
        // Asked now and not at the request, since two requests for one scene may both have been
        // waiting; the second then does nothing.
        if (isLoaded(op.name)) continue;
        std::string error;
        auto doc = loader_.read(op.name, error);
        if (!doc) {
            log_.error(error);
            continue;
        }
        SceneObject& root = graph_.addSlot(op.name);
        graph_.activateRoots(build(*doc, root), root);
    }
}

// --- the frame -----------------------------------------------------------------------------------

bool World::queueClick(platform::Button& button, std::optional<platform::FieldValue> argument) {
    auto* headless = dynamic_cast<HeadlessButton*>(&button);
    // A button of another class has no interactable flag to ask, so being active is enough for it.
    // A false result means that nothing was queued.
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
    // The queue is emptied before the walk, so what a hook queues on the way waits for the next
    // frame and does not disturb this loop.
    for (auto& ref : std::exchange(queuedPointerDowns_, {})) {
        SceneObject* object = ref.getIfAlive();
        if (!object || !object->activeInHierarchy() || object->destroyed()) continue;
        for (std::size_t i = 0; i < object->components().size(); ++i) {
            Behaviour* b = asBehaviour(*object->components()[i]);
            // Live includes started, so a component added by an earlier hook in this loop hears
            // nothing yet.
            if (b && Access::live(*b)) guarded(*b, "onPointerDown", [b] { b->onPointerDown(); });
        }
    }
    for (auto& click : std::exchange(queuedClicks_, {})) {
        auto* button = dynamic_cast<HeadlessButton*>(click.button.getIfAlive());
        // An earlier click may have hidden or destroyed this button, so it is asked again.
        // `interactable` was judged when the click was queued.
        if (!button || !button->activeAndEnabled()) continue;
        // Handlers may rebind the button; run what was bound when the click came.
        const auto sceneHandlers = button->sceneHandlers();
        const auto codeHandlers = button->codeHandlers();
        runHandlers(sceneHandlers, &button->gameObject(), "Button click", click.argument ? &*click.argument : nullptr);
        for (const auto& handler : codeHandlers) {
            Behaviour* owner = handler.owner.getIfAlive();
            // The handler would run on its owner, so with that gone the click is reported and the
            // remaining handlers still run.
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
        // The click's own argument replaces the stored one just where the operation takes an
        // argument. With 5 passed and 3 stored, such an operation gets 5; without a passed
        // argument it gets 3.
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
    // Comes before the queue is taken, so work that a service callback posts can still run in this
    // frame.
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
    // Frame time is saved up and spent in whole steps. With a step of 0.02 s, say, a frame of 0.05
    // s runs two and carries 0.01 over; a frame shorter than a step may run none.
    fixedAccumulator_ += time_.frameTime();
    const double step = EngineTime::kFixedStep;
    int steps = 0;
    // A small tolerance keeps float frame times from losing a step to rounding.
    while (fixedAccumulator_ + 1e-7 >= step) {
        fixedAccumulator_ -= step;
        // Past the limit the time still saved up is thrown away. Carrying it over would make the
        // next frame run even more steps and fall further behind.
        if (++steps > kMaxFixedStepsPerFrame) {
            fixedAccumulator_ = 0.0;
            break;
        }
        const HookFailure failed = [this](Behaviour& b) { reportError(&b, &b.gameObject(), "onFixedStep", describeException()); };
        // The hooks of all classes come before the physics step, so what they move is already in
        // place when contacts are worked out. Exits are delivered before enters, so a behaviour
        // passing from one trigger to another hears them in that order.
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
            // Looked up afresh for each side, as a hook on the first side may have destroyed
            // either collider; the event then ends.
            platform::Collider* self = (side == 0 ? event.a : event.b).getIfAlive();
            platform::Collider* other = (side == 0 ? event.b : event.a).getIfAlive();
            if (!self || !other || self->destroyed() || other->destroyed()) break;
            auto& components = Access::components(self->gameObject());
            for (std::size_t i = 0; i < components.size(); ++i) {
                Behaviour* b = asBehaviour(*components[i]);
                // `other` is asked again for each behaviour, since the one before may have
                // destroyed it. The test is activeAndEnabled, not live, so a behaviour that has
                // not started yet hears of triggers too.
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
        // Copied, since an event that adds a player can move the vector's contents and leave a
        // reference dangling.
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
            // An operation of that name that takes an argument does not count as a receiver, as an
            // animation event has none to give.
            if (!op || op->arg.kind != platform::ValueKind::None) continue;
            // Set before the test for active, so an event that finds just a disabled behaviour
            // passes in silence. The error below is for an object where no behaviour could ever
            // take it.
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
    // Starts what the first starts and the fixed steps have created, so that it gets its first
    // onFrame in this frame.
    runStarts();           // 5
    runFrameHooks();
    advancePlayers();
    runDelayedCalls();     // 6
    runRoutines();         // 7
    runDelayedDestroys();  // 8
    // Comes after the delayed destroys, so all that was marked during the frame goes together,
    // when no pass is walking the lists.
    graph_.sweep();
    // Last, so that no scene is replaced while hooks of the old one are still to run in this
    // frame.
    runSceneLoads();       // 9
}

void World::beginFrame() {
    // A time set by setNextFrameTimes is used until its count runs out, then the frame rate
    // decides: 1/60 s at a rate of 60. The machine's own clock is not read here.
    const double seconds = overriddenFrames_ > 0 ? frameTimeOverride_ : 1.0 / frameRate();
    if (overriddenFrames_ > 0) --overriddenFrames_;
    time_.beginFrame(seconds);
    clock_->advance(seconds);
}

void World::runStarts() {
    scheduler_.runStarts([this](Behaviour& b) {
        // A behaviour enabled more than once before its start may be queued more than once, and
        // the flag keeps onStart to a single call. One that is inactive now is passed over and
        // queued again by its next enable.
        if (Access::started(b) || !b.activeAndEnabled()) return;
        Access::started(b) = true;
        guarded(b, "onStart", [&b] { b.onStart(); });
        // From here on the per-frame passes may call it. This holds even if onStart threw, since
        // the flag was set before the call.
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
        // The scheduler knows its targets by their common base, so the kind is found here to pick
        // the right overload.
        if (auto* object = dynamic_cast<SceneObject*>(&target)) {
            graph_.markDestroyed(*object);
        } else if (auto* component = dynamic_cast<Component*>(&target)) {
            graph_.markDestroyed(*component);
        }
    });
}

void World::runSceneLoads() {
    // The name is cleared before loading, so a loadScene called from the new scene's onWake is
    // kept for the next frame. The full load comes first because it drops the waiting background
    // work; what the new scene asks for meanwhile counts its first frame right away.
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
        // The first match in the order the cameras were attached wins. A destroyed camera stays in
        // the list until the sweep, hence the first test.
        if (!camera->destroyed() && camera->activeAndEnabled() && camera->gameObject().compareTag(kMainCameraTag)) return camera;
    }
    return nullptr;
}

std::optional<platform::RayHit> World::raycastFromScreen(platform::Vec2 screenPoint) {
    const HeadlessCamera* camera = findMainCamera();
    if (!camera) return std::nullopt;
    const ViewRay ray = camera->rayThrough(screenPoint, kHeadlessScreen);
    const auto hit = physics_.raycast(ray.origin, ray.direction, ray.length);
    // The caller cannot tell a ray that hit nothing from having no main camera: both give nullopt.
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
    // The game's own classes are asked first, so one that shares a name with an engine kind takes
    // its place.
    const ComponentKind* engineKind = info ? nullptr : componentKinds().find(kind);
    if (!info && !engineKind) {
        reportError(nullptr, &object, "addComponent", "no component kind '" + std::string(kind) + "'");
        return {};
    }
    Component& added = graph_.attach(object, info ? info->create() : engineKind->make(), info, engineKind);
    // Runs after attach but before onWake, so the hook sees the settings made here. Unlike the
    // hooks it is not guarded, and what it throws reaches the caller.
    if (setup) setup(added);
    // As a spawned behaviour does: awake and enabled now, started before its next frame.
    Behaviour* b = asBehaviour(added);
    // On a hidden object the component is just attached; activeChanged wakes it when the object is
    // shown.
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
    if (auto* player = playerOf(added); player && object.activeInHierarchy()) player->objectShown();
    return platform::Ref<Component>(&added);
}

std::vector<platform::Ref<Component>> World::findComponents(const std::function<bool(const Component&)>& match,
                                                            bool includeInactive) {
    return graph_.findComponents(match, includeInactive);
}

int World::frameRate() const {
    const int asked = time_.targetFrameRate();
    // The game can lower the rate but not raise it. With 60 configured, a target of 30 gives 30,
    // while 120, 0 and -1 all give 60.
    return asked > 0 && asked < fps_ ? asked : fps_;
}

void World::setNextFrameTimes(double seconds, int count) {
    frameTimeOverride_ = seconds;
    // A time of zero or less sets no frames, which also keeps framesFor from dividing by it.
    overriddenFrames_ = seconds > 0.0 ? std::max(0, count) : 0;
}

int World::framesFor(double seconds) const {
    constexpr double kRounding = 1e-9;
    constexpr double kMost = std::numeric_limits<int>::max();
    double frames = 0.0;
    double left = seconds;
    if (overriddenFrames_ > 0 && left > kRounding) {
        // With two frames left at 0.5 s, a rate of 60 and 2 s to cover, ceil(4) is cut to the 2 on
        // hand. They cover 1 s, and the line after adds 60 frames for the rest, 62 in all. The
        // small subtraction keeps a quotient a hair above a whole number from costing one frame
        // more.
        const double longFrames = std::min<double>(overriddenFrames_, std::ceil(left / frameTimeOverride_ - kRounding));
        frames = longFrames;
        left -= longFrames * frameTimeOverride_;
    }
    if (left > kRounding) frames += std::ceil(left * frameRate() - kRounding);
    // Limited before the cast, since converting a double beyond the range of int is undefined. A
    // negative time gives 0.
    return static_cast<int>(std::clamp(frames, 0.0, kMost));
}

}  // namespace engine
