/*
 * Runs the game one frame at a time and carries out the changes it asks for. step() sets the
 * frame's time and then passes control, in a fixed order, to input, queued work, start-ups, fixed
 * steps, frame hooks, delayed calls, routines, destroys and scene loads. Requests such as clicks,
 * delayed destroys and scene changes are held until their own phase, while spawning, switching on
 * or off and adding components act at once. The scene graph reports its changes to the lifecycle,
 * which wakes behaviours and informs the systems, and the scheduler keeps what is due later by
 * game time. Hooks, handlers and operations run under the guard, so one that throws does not end
 * the frame.
 */
#include "engine/frame/world.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/core/access.hpp"
#include "engine/physics/trigger_system.hpp"
#include "engine/render/cameras.hpp"
#include "engine/scene/component_class.hpp"
#include "engine/scene/components.hpp"
#include "engine/settings/save_store.hpp"
#include "engine/settings/stored_settings.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;
using platform::SceneObject;

// --- construction --------------------------------------------------------------------------------

namespace {

// The engine's kinds are in the table before the world's systems are made from it.
const platform::Registry& withEngineKinds(const platform::Registry& registry) {
    installEngineKinds();
    return registry;
}

// The real time of each phase of a frame, read only when someone asked for it.
class PhaseClock {
public:
    // With a null array the clock is never read, so an untimed frame pays only for a test at each
    // lap.
    explicit PhaseClock(std::array<double, World::kPhases>* seconds)
        : seconds_(seconds), last_(seconds ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{}) {}
    // Stores the time since the previous lap, or since construction for the first, over the last
    // frame's value. The laps must therefore come in the order the phases run.
    void lap(int phase) {
        if (!seconds_) return;
        const auto now = std::chrono::steady_clock::now();
        (*seconds_)[static_cast<std::size_t>(phase)] = std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

private:
    std::array<double, World::kPhases>* seconds_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

// The later initializers read config_, because the parameter has been moved from by then. A frame
// rate of zero or below takes the default, which keeps the division in beginFrame() sound. The
// trigger and camera systems are looked up in the lifecycle, so it has to be built before them.
World::World(const platform::Registry& registry, EngineConfig config)
    : registry_(withEngineKinds(registry)),
      config_(std::move(config)),
      fps_(config_.fps > 0 ? config_.fps : EngineConfig::kDefaultFps),
      random_(config_.seed),
      loader_(registry, config_.scenesDir),
      guard_(log_, time_, registry),
      lifecycle_(registry, guard_, scheduler_),
      graph_(*this, lifecycle_),
      builder_(graph_, loader_, log_, {config_.backgroundFrames, config_.backgroundObjectsPerFrame, config_.backgroundBytesPerFrame}),
      triggers_(lifecycle_.find<TriggerSystem>()),
      cameras_(lifecycle_.find<CameraSystem>()),
      standins_(std::make_unique<ServiceStandins>(config_.saveDir, config_.deviceClock)) {
    log_.setClock(time_.frameCounter(), time_.gameClock());
    registry_.resetStatics();
    SaveStore::Options saves;
    saves.durable = config_.durableSaves;
    settings_ = config_.saveDir.empty() ? std::make_unique<StoredSettings>(nullptr, log_) : StoredSettings::open(config_.saveDir, log_, saves);
}

World::~World() {
    // No service callback may run while the game goes: stop their thread first.
    standins_.reset();
    builder_.cancelAll();
    // Objects go without hooks, children before parents, so no handle names freed memory.
    scheduler_.clear();
    // The lifecycle's lists hold plain Behaviour pointers, so they are emptied before freeAll()
    // takes the objects away.
    lifecycle_.clear();
    graph_.freeAll();
}

platform::Settings& World::settings() { return *settings_; }

const PhysicsWorld& World::physics() const { return triggers_->world(); }

// --- objects and components ------------------------------------------------------------------------

void World::transformChanged(SceneObject& object) { lifecycle_.transformChanged(object); }

void World::setActive(SceneObject& object, bool active) { graph_.setActive(object, active); }

void World::setEnabled(Component& component, bool enabled) {
    // Setting the value it already has must do nothing, or a behaviour would get a second onEnable
    // with no change between. The flag is written before the lifecycle is told, since
    // enabledChanged() reads it.
    if (Access::enabled(component) == enabled) return;
    Access::enabled(component) = enabled;
    lifecycle_.enabledChanged(component);
}

// Returns the reason for a refusal, or an empty string once the value is set. A refused value
// changes nothing and no system hears of it; an accepted one is written first, so the systems told
// of it find the new value in place.
std::string World::changeSetting(Component& component, const platform::FieldInfo& setting, const platform::FieldValue& value,
                                 std::string_view shownValue) {
    std::string refused = refusedSetting(component, setting, value, shownValue);
    if (!refused.empty()) return refused;
    setting.set(component, value);
    lifecycle_.settingChanged(component, setting.name);
    return {};
}

void World::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPose) { graph_.setParent(object, parent, keepWorldPose); }

void World::markPersistent(SceneObject& object) { graph_.markPersistent(object); }

platform::Ref<SceneObject> World::spawn(const SceneObject& original, platform::Vec3 position, platform::Quat rotation) {
    return platform::Ref<SceneObject>(&graph_.spawn(original, position, rotation));
}

// A delay of zero or less marks the object at once, even in the middle of a hook. A longer one is
// turned into a game time, so 2 seconds asked at game time 10 falls due at 12, and waits for the
// delayed destroys of a frame.
void World::destroy(SceneObject& object, float delay) {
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

platform::Ref<Component> World::addComponent(SceneObject& object, std::string_view kind) { return addComponent(object, kind, {}); }

platform::Ref<Component> World::addComponent(SceneObject& object, std::string_view kind, const std::function<void(Component&)>& setup) {
    if (object.destroyed()) {
        guard_.reportError(nullptr, &object, "addComponent", "the object is destroyed");
        return {};
    }
    // A class registered by the game comes before an engine kind of the same name; the engine's
    // table is searched only when the registry has none.
    const platform::ClassInfo* info = registry_.find(kind);
    const ComponentKind* engineKind = info ? nullptr : componentKinds().find(kind);
    if (!info && !engineKind) {
        guard_.reportError(nullptr, &object, "addComponent", "no component kind '" + std::string(kind) + "'");
        return {};
    }
    Component& added = graph_.attach(object, info ? info->create() : engineKind->make(), info, engineKind);
    // Runs between attaching and waking, so onWake and onEnable, or the system told that the
    // component is shown, already see the values it sets.
    if (setup) setup(added);
    lifecycle_.added(added);
    return platform::Ref<Component>(&added);
}

std::vector<platform::Ref<Component>> World::findComponents(const std::function<bool(const Component&)>& match, bool includeInactive) {
    return graph_.findComponents(match, includeInactive);
}

// --- delayed calls and routines ------------------------------------------------------------------

void World::invoke(Behaviour& owner, std::string_view op, float delay) {
    const platform::OpInfo* info = owner.classInfo().op(op);
    if (!info) {
        guard_.reportError(&owner, &owner.gameObject(), "invoke", "no operation '" + std::string(op) + "'");
        return;
    }
    // runDelayedCalls() calls the operation with an empty value, so one that needs an argument is
    // turned away here, where the error can still name the behaviour that asked.
    if (info->arg.kind != platform::ValueKind::None) {
        guard_.reportError(&owner, &owner.gameObject(), "invoke", "operation '" + std::string(op) + "' needs an argument");
        return;
    }
    scheduler_.invoke(owner, *info, time_.gameTime() + std::max(0.0f, delay));
}

void World::cancelInvokes(Behaviour& owner) { scheduler_.cancelInvokes(owner); }

void World::startRoutine(Behaviour& owner, platform::Routine routine) {
    if (!routine.valid()) return;
    // The first stretch of the routine runs at once, inside the caller's own turn. Only a routine
    // that is not done after it goes to the scheduler, to be resumed in the routines phase.
    guard_.run(owner, "routine", [&] { routine.resume(); });
    if (!routine.done()) scheduler_.keepRoutine(owner, std::move(routine), time_.gameTime());
}

// --- scenes --------------------------------------------------------------------------------------

bool World::loadSceneNow(std::string_view name) {
    std::string error;
    // The scene is read before anything is taken down, so a name that cannot be read leaves the
    // present scene as it was.
    auto doc = loader_.read(name, error);
    if (!doc) {
        log_.error(error);
        return false;
    }
    // Every scene but the persistent objects goes, with its pending calls and routines.
    builder_.cancelAll();
    graph_.unloadAll();
    scheduler_.dropGone();
    graph_.setCurrentScene(std::string(name));
    builder_.buildNow(*doc);
    return true;
}

// Only the name is kept, and the load waits for the last phase of a frame, so the hook that asks
// does not lose its own object while it runs. A second call before then replaces the first.
void World::loadScene(std::string_view name) { pendingScene_ = std::string(name); }

void World::loadSceneAdditive(std::string_view name) { builder_.loadInBackground(name); }

void World::unloadSceneAdditive(std::string_view name) { builder_.unloadInBackground(name); }

bool World::isLoaded(std::string_view name) const { return name != kPersistentScene && graph_.hasSlot(name); }

// --- acting as the player ----------------------------------------------------------------------------

bool World::queueClick(platform::Button& button, std::optional<platform::FieldValue> argument) {
    auto* headless = dynamic_cast<ButtonComponent*>(&button);
    if (!button.activeAndEnabled() || (headless && !headless->interactable)) return false;
    queuedClicks_.push_back({platform::Ref<platform::Button>(&button), std::move(argument)});
    return true;
}

void World::queuePointerDown(SceneObject& object) { queuedPointerDowns_.emplace_back(&object); }

void World::callOperation(Behaviour& target, const platform::OpInfo& op, const platform::FieldValue& arg) {
    guard_.run(target, op.name, [&] { op.call(target, arg); });
}

void World::runHandlers(const std::vector<platform::SceneHandler>& handlers, const SceneObject* where, std::string_view source,
                        const platform::FieldValue* argument) {
    for (const auto& handler : handlers) {
        auto* target = dynamic_cast<Behaviour*>(handler.target.getIfAlive());
        if (!target || target->destroyed()) {
            guard_.reportError(nullptr, where, source, "the handler's behaviour for '" + handler.op->name + "' was destroyed");
            continue;
        }
        const bool takesArgument = handler.op->arg.kind != platform::ValueKind::None;
        // An argument given with the click replaces the one stored in the scene, but only for
        // operations that take one. Without it the handler's stored value is used.
        const platform::FieldValue& arg = takesArgument && argument ? *argument : handler.arg;
        guard_.run(*target, handler.op->name, [&] { handler.op->call(*target, arg); });
    }
}

// --- cameras and ray casts -----------------------------------------------------------------------

platform::Ref<platform::Camera> World::mainCamera() { return platform::Ref<platform::Camera>(cameras_->mainCamera()); }

std::optional<platform::RayHit> World::raycastFromScreen(platform::Vec2 screenPoint) {
    const CameraComponent* camera = cameras_->mainCamera();
    if (!camera) return std::nullopt;
    const ViewRay ray = camera->rayThrough(screenPoint, kHeadlessScreen);
    const auto hit = triggers_->world().raycast(ray.origin, ray.direction, ray.length);
    if (!hit) return std::nullopt;
    return platform::RayHit{platform::Ref<platform::Collider>(hit->collider), hit->point, hit->distance};
}

// --- the frame -----------------------------------------------------------------------------------

// The frame, in the order of the header's list.
void World::step() {
    // Started before beginFrame(), so the time that call takes is counted under the first phase.
    PhaseClock clock(timingPhases_ ? &phaseSeconds_ : nullptr);
    beginFrame();
    runInput();            // 1
    clock.lap(0);
    runMainLoopQueue();    // 2
    clock.lap(1);
    runStarts();           // 3
    clock.lap(2);
    runFixedSteps();       // 4
    clock.lap(3);
    // Behaviours queued by the fixed steps get their onStart here, ahead of their first onFrame.
    // The time is counted with the frame hooks.
    runStarts();           // 5
    lifecycle_.runFrameHooks();
    lifecycle_.systemsAfterFrameHooks(time_.frameTime());
    clock.lap(4);
    runDelayedCalls();     // 6
    lifecycle_.systemsLate(time_.frameTime());
    clock.lap(5);
    runRoutines();         // 7
    clock.lap(6);
    runDelayedDestroys();  // 8
    // Comes after the delayed destroys, so what they have just marked is swept in the same frame,
    // and before the scene loads.
    graph_.sweep();
    clock.lap(7);
    runSceneLoads();       // 9
    clock.lap(8);
}

const char* World::phaseName(int phase) {
    // The names stand in the order of the lap numbers in step(), so the two must change together.
    static constexpr const char* kNames[kPhases] = {"input",         "main-loop queue", "start-up hooks", "fixed steps",    "frame hooks",
                                                    "delayed calls", "routines",        "destroys",       "scene loads"};
    return phase >= 0 && phase < kPhases ? kNames[phase] : "";
}

void World::beginFrame() {
    // Overridden frame times are used up one per frame, and then the length comes from the frame
    // rate again: at 60 frames per second, 1/60 of a second.
    const double seconds = overriddenFrames_ > 0 ? frameTimeOverride_ : 1.0 / frameRate();
    if (overriddenFrames_ > 0) --overriddenFrames_;
    time_.beginFrame(seconds);
    standins_->clock().advance(seconds);
}

void World::runInput() {
    input_.beginFrame();
    // The queue is emptied before any hook runs, so a press queued by a hook waits for the next
    // frame and does not grow the list being walked. The clicks below are taken the same way.
    for (auto& ref : std::exchange(queuedPointerDowns_, {})) {
        SceneObject* object = ref.getIfAlive();
        if (!object || !object->activeInHierarchy() || object->destroyed()) continue;
        // Goes by index and reads the size anew each time, since a hook may add a component and
        // move the list. A behaviour added that way has not started, so the live test passes over
        // it.
        for (std::size_t i = 0; i < object->components().size(); ++i) {
            Behaviour* b = asBehaviour(*object->components()[i]);
            if (b && Access::live(*b)) guard_.run(*b, "onPointerDown", [b] { b->onPointerDown(); });
        }
    }
    for (auto& click : std::exchange(queuedClicks_, {})) {
        auto* button = dynamic_cast<ButtonComponent*>(click.button.getIfAlive());
        if (!button || !button->activeAndEnabled()) continue;
        // Handlers may rebind the button; run what was bound when the click came.
        const auto sceneHandlers = button->sceneHandlers();
        const auto codeHandlers = button->codeHandlers();
        runHandlers(sceneHandlers, &button->gameObject(), "Button click", click.argument ? &*click.argument : nullptr);
        for (const auto& handler : codeHandlers) {
            // Looked up just before each call, because an earlier handler of the same click may
            // have destroyed this one's owner.
            Behaviour* owner = handler.owner.getIfAlive();
            if (!owner || owner->destroyed()) {
                guard_.reportError(nullptr, &button->gameObject(), "Button click", "the behaviour that bound the button was destroyed");
                continue;
            }
            guard_.run(*owner, "button '" + button->gameObject().path() + "'", [&] { handler.run(*owner); });
        }
    }
}

void World::runMainLoopQueue() {
    settleServices();
    for (auto& work : mainLoop_.take()) {
        // Each piece of work has its own try, so one that throws does not take the rest of the
        // queue with it. No behaviour is known here, so the error is reported as the engine's.
        try {
            work();
        } catch (...) {
            guard_.failed(nullptr, nullptr, "main-loop work");
        }
    }
}

void World::runStarts() {
    scheduler_.runStarts([this](Behaviour& b) { lifecycle_.start(b); });
}

void World::runFixedSteps() {
    fixedAccumulator_ += time_.frameTime();
    const double step = EngineTime::kFixedStep;
    int steps = 0;
    // A small tolerance keeps float frame times from losing a step to rounding.
    while (fixedAccumulator_ + 1e-7 >= step) {
        fixedAccumulator_ -= step;
        // Past the limit the backlog is dropped, so after a very long frame the game falls behind
        // real time and does not spend every later frame catching up. With a limit of 5, five
        // steps run and the sixth clears the remainder.
        if (++steps > kMaxFixedStepsPerFrame) {
            fixedAccumulator_ = 0.0;
            break;
        }
        // The behaviours' hooks come before the systems, so what a hook sets, such as a car's
        // throttle, acts in the same step.
        lifecycle_.runFixedStepHooks();
        lifecycle_.systemsFixedStep();
    }
}

void World::runDelayedCalls() {
    scheduler_.runDueCalls(time_.gameTime(), [this](Behaviour& b, const platform::OpInfo& op) { guard_.run(b, op.name, [&] { op.call(b, {}); }); });
}

void World::runRoutines() {
    scheduler_.resumeRoutines(time_.gameTime(),
                              [this](Behaviour& owner, platform::Routine& routine) { guard_.run(owner, "routine", [&] { routine.resume(); }); });
}

void World::runDelayedDestroys() {
    scheduler_.runDueDestroys(time_.gameTime(), [this](platform::Object& target) {
        // The queue holds objects and components under their common base, so the cast decides
        // which kind of destroy applies.
        if (auto* object = dynamic_cast<SceneObject*>(&target)) {
            graph_.markDestroyed(*object);
        } else if (auto* component = dynamic_cast<Component*>(&target)) {
            graph_.markDestroyed(*component);
        }
    });
}

void World::runSceneLoads() {
    // The pending name is cleared before the load begins, so a hook that asks for another scene
    // while this one is built has its request kept for the next frame.
    if (pendingScene_) loadSceneNow(*std::exchange(pendingScene_, std::nullopt));
    builder_.advance();
}

void World::quit() { settings_->quit(); }

// --- the frame rate ----------------------------------------------------------------------------------

int World::frameRate() const {
    // The game can only lower the rate. With 60 configured, asking for 30 gives 30, while 120,
    // zero or a negative number gives 60.
    const int asked = time_.targetFrameRate();
    return asked > 0 && asked < fps_ ? asked : fps_;
}

void World::setNextFrameTimes(double seconds, int count) {
    frameTimeOverride_ = seconds;
    // A length of zero or less cancels the override, so whenever overridden frames remain their
    // length is above zero, and framesFor() can divide by it.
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
    // Taking off the small rounding term before ceil keeps a product that lands a hair above 6
    // from becoming 7.
    if (left > kRounding) frames += std::ceil(left * frameRate() - kRounding);
    // Clamped while still a double, since converting a value beyond the range of int is undefined.
    return static_cast<int>(std::clamp(frames, 0.0, kMost));
}

}  // namespace engine
