#pragma once
// The trigger system: the colliders of the loaded scenes in the physics world, brought up to date
// when they are shown, hidden, enabled, disabled or moved, stepped in each fixed step; the pairs
// that stopped and started overlapping then reach both sides' behaviours, exits first.

#include <optional>
#include <vector>

#include "engine/physics/physics_world.hpp"
#include "engine/scene/system.hpp"

namespace engine {

class TriggerSystem final : public System {
public:
    explicit TriggerSystem(SystemContext& context);
    ~TriggerSystem() override;
    TriggerSystem(const TriggerSystem&) = delete;
    TriggerSystem& operator=(const TriggerSystem&) = delete;

    // The trigger system of the world whose systems were made with `context` (one world's systems
    // share it), or null: how the systems of modules above reach the collider world.
    static TriggerSystem* of(const SystemContext& context);

    void attached(platform::Component& component) override;
    void shown(platform::Component& component) override { touch(component); }
    void hidden(platform::Component& component) override { touch(component); }
    void enabledChanged(platform::Component& component) override { touch(component); }
    // A new centre, size, radius or flag: looked at again at the next step, as a moved one is.
    void settingChanged(platform::Component& component, std::string_view) override { touch(component); }
    void moved(platform::Component& component) override;
    void doomed(platform::Component& component) override;
    void fixedStep() override;

    PhysicsWorld& world() { return physics_; }
    const PhysicsWorld& world() const { return physics_; }

private:
    void touch(platform::Component& component);
    void deliver(const std::vector<TriggerEvent>& events, bool enter);

    SystemContext& context_;
    PhysicsWorld physics_;
    std::vector<TriggerEvent> exits_;
    std::vector<TriggerEvent> enters_;
};

}  // namespace engine
