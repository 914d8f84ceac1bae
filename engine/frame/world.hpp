#pragma once
// The headless engine: it owns the scene graph and the other modules, runs the frame, and
// implements every service the game sees.
//
// One frame, in this order, each phase one call in step() (what waits for its turn, the start-up
// hooks, delayed calls, routines and delayed destroys, is kept by the scheduler; what a component
// kind's system does, by the system):
//  1. input: the frame's key and touch state; pointer-down hooks; button clicks run their handlers
//  2. the main-loop queue: work posted from other threads, in posting order
//  3. start-up hooks of behaviours that are active and have not started
//  4. fixed steps due (0.02 s of scaled time each): fixed-step hooks, then each system's fixed step
//     (the trigger world's: its pairs' exit and enter hooks)
//  5. start-up hooks for anything shown since 3; per-frame hooks, class by class in execution order
//     and in scene order within a class; then each system's turn after them (the players: animators,
//     clip players and particle effects move on)
//  6. delayed calls whose scaled due time has come, by due time, then by order of asking; then each
//     system's late turn
//  7. routines waiting for the end of the frame (or whose wait in seconds is over) resume
//  8. delayed destroys whose scaled due time has come; objects and components destroyed during the
//     frame disappear
//  9. a requested scene load replaces the current scene; background loads and unloads advance

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/services.hpp"
#include "engine/frame/guard.hpp"
#include "engine/frame/lifecycle.hpp"
#include "engine/render/shaders.hpp"
#include "engine/scene/scene_graph.hpp"
#include "engine/scene_file/scene_builder.hpp"
#include "engine/scene_file/scene_loader.hpp"
#include "engine/schedule/scheduler.hpp"
#include "engine/standins/standins.hpp"
#include "platform/registry.hpp"
#include "platform/runtime.hpp"

namespace engine {

class CameraSystem;
class PhysicsWorld;
class StoredSettings;
class TriggerSystem;

// Adds the kinds of every engine module to the table of kinds, once; a world does it as it is made.
void installEngineKinds();

// How a run of the engine is set up: the one place for each default. The `cityline` command fills
// it from its options; the scenario runner and the play session pass it on whole.
struct EngineConfig {
    static constexpr int kDefaultFps = 60;
    static constexpr std::uint64_t kDefaultSeed = 1;

    std::filesystem::path scenesDir = "scenes";
    // The save folder. Empty: a play session makes a fresh temporary one for itself (removed when it
    // ends); a World made directly keeps its settings in memory only.
    std::filesystem::path saveDir;
    // The scene a run starts in when none is named.
    std::string firstScene;
    // The frame rate the device manages.
    int fps = kDefaultFps;
    std::uint64_t seed = kDefaultSeed;
    // Frames a background load or unload takes before it is due (counting the frame that asks), at
    // least one more for every `backgroundBytesPerFrame` of a load's file, and the objects a
    // background load builds at most in one frame from then on.
    int backgroundFrames = 1;
    std::size_t backgroundBytesPerFrame = std::size_t{256} << 10;
    std::size_t backgroundObjectsPerFrame = 2000;
    // The device's clock, which outlives a run; empty: the run has a fresh one of its own.
    std::shared_ptr<DeviceClockStandin> deviceClock;
    // Whether stored settings are synced to the disk (see SaveStore::Options::durable); off only
    // for a save folder that goes when its session ends.
    bool durableSaves = true;
};

class World final : public platform::Runtime, public platform::Scenes {
public:
    static constexpr const char* kPersistentScene = SceneGraph::kPersistentScene;
    // Fixed steps beyond this many in one frame are dropped, so a long frame cannot stall the next.
    static constexpr int kMaxFixedStepsPerFrame = 17;

    // Starts a run: every static of the game is reset, stored settings are read from the save folder.
    World(const platform::Registry& registry, EngineConfig config);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- platform::Runtime
    platform::Time& time() override { return time_; }
    platform::Settings& settings() override;
    platform::Log& log() override { return log_; }
    platform::Input& input() override { return input_; }
    platform::Audio& audio() override { return audio_; }
    platform::Scenes& scenes() override { return *this; }
    platform::MainLoopQueue& mainLoop() override { return mainLoop_; }
    platform::Random& random() override { return random_; }
    platform::AdsService& ads() override { return standins_->ads(); }
    platform::ConsentService& consent() override { return standins_->consent(); }
    platform::AndroidBridge& android() override { return standins_->android(); }
    const platform::AppInfo& app() const override { return standins_->app(); }
    platform::Links& links() override { return standins_->links(); }
    const platform::DeviceClock& clock() const override { return standins_->clock(); }
    void setActive(platform::SceneObject& object, bool active) override;
    void setEnabled(platform::Component& component, bool enabled) override;
    void setParent(platform::SceneObject& object, platform::SceneObject* parent, bool keepWorldPose) override;
    void transformChanged(platform::SceneObject& object) override;
    void markPersistent(platform::SceneObject& object) override;
    platform::Ref<platform::SceneObject> spawn(const platform::SceneObject& original, platform::Vec3 position,
                                               platform::Quat rotation) override;
    void destroy(platform::SceneObject& object, float delay) override;
    void destroy(platform::Component& component, float delay) override;
    void invoke(platform::Behaviour& owner, std::string_view op, float delay) override;
    void cancelInvokes(platform::Behaviour& owner) override;
    void runHandlers(const std::vector<platform::SceneHandler>& handlers, const platform::SceneObject* where,
                     std::string_view source, const platform::FieldValue* argument) override;
    void startRoutine(platform::Behaviour& owner, platform::Routine routine) override;
    platform::Ref<platform::Component> addComponent(platform::SceneObject& object, std::string_view kind) override;
    std::vector<platform::Ref<platform::Component>> findComponents(const std::function<bool(const platform::Component&)>& match,
                                                                   bool includeInactive) override;
    platform::Ref<platform::Camera> mainCamera() override;
    std::optional<platform::RayHit> raycastFromScreen(platform::Vec2 screenPoint) override;
    const platform::Shaders& shaders() const override { return shaders_; }

    // --- platform::Scenes
    void loadScene(std::string_view name) override;
    void loadSceneAdditive(std::string_view name) override;
    void unloadSceneAdditive(std::string_view name) override;
    std::string currentScene() const override { return graph_.currentScene(); }
    bool isLoaded(std::string_view name) const override;

    // --- driving the run
    SceneLoader& sceneLoader() { return loader_; }
    // Loads a scene now, outside any frame (the first scene of a run). False, with an error line,
    // when it cannot be loaded.
    bool loadSceneNow(std::string_view name);
    void step();
    // Quits as a player would: stored settings are flushed and the save file checkpointed.
    void quit();
    // The frame rate the device manages.
    void setFps(int fps) { fps_ = fps > 0 ? fps : EngineConfig::kDefaultFps; }
    int fps() const { return fps_; }
    // The rate the frames are stepped at: the device's, capped by the frame rate the game asks for
    // (none when it asks for zero or less), as a phone caps its frames.
    int frameRate() const;
    // The next `count` frames last `seconds` of real time each instead of 1 / frameRate().
    void setNextFrameTimes(double seconds, int count);
    // The frames whose end reaches `seconds` of real time from now, with the lengths set above.
    int framesFor(double seconds) const;
    void reseed(std::uint64_t seed) { random_.reseed(seed); }
    // The real time each of the frame's nine phases (the list above) took in the last frame, in
    // seconds, while timing is on (a window's frame panel turns it on); off, the default, step()
    // reads no clock and the times stay as they were.
    static constexpr int kPhases = 9;
    void setTimingPhases(bool on) { timingPhases_ = on; }
    const std::array<double, kPhases>& phaseSeconds() const { return phaseSeconds_; }
    static const char* phaseName(int phase);

    // --- acting as the player, a designer or a tool
    EngineInput& engineInput() { return input_; }
    // Queues a click for the next frame's input step; false when the button cannot be clicked
    // (hidden, disabled or not interactable). An argument, when given, goes to the scene handlers
    // that take one in place of their own, for this click only.
    bool queueClick(platform::Button& button, std::optional<platform::FieldValue> argument = std::nullopt);
    void queuePointerDown(platform::SceneObject& object);
    // Runs an operation now, as a scene or animation event would, inside the guard.
    void callOperation(platform::Behaviour& target, const platform::OpInfo& op, const platform::FieldValue& arg);
    // addComponent, with `setup` run on the new component before it wakes (designer settings, its
    // enabled flag).
    platform::Ref<platform::Component> addComponent(platform::SceneObject& object, std::string_view kind,
                                                    const std::function<void(platform::Component&)>& setup);
    // Gives a component's setting (or a behaviour's field), named by its entry in the kind's or the
    // class's table, a new value, as a designer would in an inspector: the value is checked as a scene
    // file checks it (refusedSetting), then set, and the component's system hears of it (a collider
    // is looked at again at the next step; nothing is hidden and shown again, so no trigger hook
    // fires and no clip starts over). Why the value was refused, or empty once it is set.
    std::string changeSetting(platform::Component& component, const platform::FieldInfo& setting, const platform::FieldValue& value,
                              std::string_view shownValue);

    // --- inspecting
    // "Canvas/HUD/Coins" in the current scene; "Scene:Path" in another loaded one; "persistent:Path".
    platform::SceneObject* find(std::string_view path) const { return graph_.find(path); }
    const EngineLog& engineLog() const { return log_; }
    EngineLog& engineLog() { return log_; }
    StoredSettings& storedSettings() { return *settings_; }
    const EngineTime& engineTime() const { return time_; }
    std::vector<std::string> loadedScenes() const { return graph_.loadedScenes(); }
    const platform::ChildList& roots(std::string_view scene) const { return graph_.roots(scene); }
    // The named assets of the scene the object was loaded with (its file's textures, materials and
    // state machines), kept while the scene is loaded; null when its scene keeps none.
    const SceneAssets* sceneAssets(const platform::SceneObject& object) const { return graph_.assetsOf(object); }
    std::size_t objectCount() const { return graph_.objectCount(); }
    const platform::Registry& registry() const { return registry_; }
    const PhysicsWorld& physics() const;
    // The system of class S of this world (null when no kind names it).
    template <typename S>
    S* system() {
        return lifecycle_.find<S>();
    }
    // The stand-ins, for tests and scenarios to steer and inspect.
    ServiceStandins& standins() { return *standins_; }
    AdsStandin& adsStandin() { return standins_->ads(); }
    ConsentStandin& consentStandin() { return standins_->consent(); }
    AndroidStandin& androidStandin() { return standins_->android(); }
    AppInfoStandin& appStandin() { return standins_->app(); }
    LinksStandin& linksStandin() { return standins_->links(); }
    DeviceClockStandin& clockStandin() { return standins_->clock(); }
    // The build's shaders, and which of them the device runs.
    ShaderLibrary& shaderLibrary() { return shaders_; }
    // Lets the services' callbacks due by now run on their thread, and waits for them.
    void settleServices() { standins_->settle(time_.realTime()); }

private:
    // Frame phases, in the order step() runs them
    void beginFrame();
    void runInput();
    void runMainLoopQueue();
    void runStarts();
    void runFixedSteps();
    void runDelayedCalls();
    void runRoutines();
    void runDelayedDestroys();
    void runSceneLoads();

    const platform::Registry& registry_;
    EngineConfig config_;
    int fps_;
    EngineTime time_;
    EngineLog log_;
    EngineInput input_;
    EngineAudio audio_;
    EngineMainLoop mainLoop_;
    EngineRandom random_;
    std::unique_ptr<StoredSettings> settings_;
    SceneLoader loader_;
    Guard guard_;
    Scheduler scheduler_;
    Lifecycle lifecycle_;
    SceneGraph graph_;
    SceneBuilder builder_;
    TriggerSystem* triggers_;
    CameraSystem* cameras_;
    ShaderLibrary shaders_;

    struct QueuedClick {
        platform::Ref<platform::Button> button;
        std::optional<platform::FieldValue> argument;
    };
    std::vector<QueuedClick> queuedClicks_;
    std::vector<platform::Ref<platform::SceneObject>> queuedPointerDowns_;
    std::optional<std::string> pendingScene_;
    double fixedAccumulator_ = 0.0;
    // Frames still to come that last `frameTimeOverride_` seconds each.
    int overriddenFrames_ = 0;
    double frameTimeOverride_ = 0.0;
    bool timingPhases_ = false;
    std::array<double, kPhases> phaseSeconds_{};

    // The services and the thread they call back on; torn down first, so that no callback runs
    // while the world goes.
    std::unique_ptr<ServiceStandins> standins_;
};

}  // namespace engine
