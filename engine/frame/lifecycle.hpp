#pragma once
// What the scene graph's changes mean for the frame: behaviours woken, enabled and started in
// turn, kept in per-class lists for their per-frame and fixed-step hooks; and every engine
// component's system told of what happened to it. The world owns one, as the graph's host.

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/frame/guard.hpp"
#include "engine/scene/scene_graph.hpp"
#include "engine/scene/system.hpp"
#include "engine/schedule/scheduler.hpp"
#include "platform/registry.hpp"

namespace engine {

class Lifecycle final : public SceneHost {
public:
    Lifecycle(const platform::Registry& registry, Guard& guard, Scheduler& scheduler);
    ~Lifecycle() override;
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // --- the graph's changes
    void attached(platform::Component& component, const platform::ClassInfo* info, const ComponentKind* kind) override;
    // Wakes and enables behaviours of an object that is shown, and tells its components' systems.
    void activeChanged(platform::SceneObject& object, bool active) override;
    void moved(platform::SceneObject& object) override { touchBelow(object); }
    void doomed(platform::Component& component) override;
    void sweeping() override;
    void expectBehaviours(const platform::ClassInfo& info, std::size_t count) override;

    // --- changes the game makes that the graph does not see
    // The component was turned on or off: its system hears of it, and so, for an engine component,
    // do the systems of the components above that may be built from it, as for a setting.
    void enabledChanged(platform::Component& component);
    // A setting of the component was given a new value by name: its system hears of it, and so do
    // the systems of the other components on its object and above it (partSettingChanged).
    void settingChanged(platform::Component& component, std::string_view setting);
    // The object's pose changed: the systems of its hierarchy's components hear of the move.
    void transformChanged(platform::SceneObject& object) { touchBelow(object); }
    // A component added at run time to a live object is woken, enabled and shown at once, as a
    // spawned one is; it starts before its next frame.
    void added(platform::Component& component);
    // A behaviour's turn in the start-up queue.
    void start(platform::Behaviour& behaviour);

    // --- the frame's passes
    void runFixedStepHooks();
    void runFrameHooks();
    void systemsFixedStep();
    void systemsAfterFrameHooks(float seconds);
    void systemsLate(float seconds);

    // The system of that class, made for this world (null when no kind names it).
    template <typename S>
    S* find() {
        for (const auto& type : componentKinds().systems()) {
            if (*type->type == typeid(S)) return static_cast<S*>(&system(*type));
        }
        return nullptr;
    }
    // Forgets every list, as the world goes.
    void clear();

private:
    struct ClassLists {
        const platform::ClassInfo* info;
        std::vector<platform::Behaviour*> frame;
        std::vector<platform::Behaviour*> fixed;
    };

    ClassLists& listsOf(const platform::ClassInfo& info);
    System& system(const SystemType& type);
    System* systemOf(const platform::Component& component);
    void touchBelow(platform::SceneObject& top);
    // The systems of the other components on the object and above it, other than `own`, hear that
    // the component's `setting` changed (partSettingChanged).
    void tellHolders(platform::Component& component, const System* own, std::string_view setting);
    void refreshLive(platform::Behaviour& behaviour);
    void wakeAndEnable(platform::Behaviour& behaviour);

    Guard& guard_;
    Scheduler& scheduler_;
    std::vector<ClassLists> classes_;
    std::unordered_map<const platform::ClassInfo*, std::size_t> classIndex_;
    std::vector<std::size_t> bySequence_;  // a class's place in classes_, by its registration number
    // By SystemType::index, made as the table's systems are first needed.
    std::vector<std::unique_ptr<System>> systems_;
};

}  // namespace engine
