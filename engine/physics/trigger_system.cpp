/*
 * Passes the lifecycle callbacks of colliders on to a PhysicsWorld and turns the overlaps it
 * reports into calls on behaviours. The callbacks only update the world's books; events are
 * delivered from fixedStep alone, which has exits_ and enters_ filled and hands each to deliver.
 * Separately, a process-wide list guarded by systemsLock ties each SystemContext to its system for
 * lookups by other code.
 */
#include "engine/physics/trigger_system.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/core/access.hpp"
#include "engine/scene/component_class.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;

namespace {

// Every trigger system alive, by the context its world made it with; worlds may be made on
// several threads.
std::mutex systemsLock;
// The lock is not taken here: a caller holds systemsLock for as long as it uses the reference.
std::vector<std::pair<const SystemContext*, TriggerSystem*>>& systemsByContext() {
    static std::vector<std::pair<const SystemContext*, TriggerSystem*>> systems;
    return systems;
}

}  // namespace

TriggerSystem::TriggerSystem(SystemContext& context) : context_(context) {
    const std::lock_guard lock(systemsLock);
    systemsByContext().emplace_back(&context, this);
}

TriggerSystem::~TriggerSystem() {
    const std::lock_guard lock(systemsLock);
    // Matched by system rather than by context, so another system's entry under the same context
    // would stay.
    std::erase_if(systemsByContext(), [this](const auto& entry) { return entry.second == this; });
}

TriggerSystem* TriggerSystem::of(const SystemContext& context) {
    const std::lock_guard lock(systemsLock);
    for (const auto& [owner, system] : systemsByContext()) {
        if (owner == &context) return system;
    }
    return nullptr;
}

void TriggerSystem::attached(Component& component) { physics_.add(static_cast<ColliderComponent&>(component)); }

void TriggerSystem::touch(Component& component) {
    // A destroyed collider is not marked again, since it leaves the world through doomed.
    if (!component.destroyed()) physics_.markDirty(static_cast<ColliderComponent&>(component));
}

void TriggerSystem::moved(Component& component) {
    if (!component.destroyed()) physics_.moved(static_cast<ColliderComponent&>(component));
}

void TriggerSystem::doomed(Component& component) { physics_.remove(static_cast<ColliderComponent&>(component)); }

void TriggerSystem::fixedStep() {
    physics_.step(exits_, enters_);
    deliver(exits_, false);
    deliver(enters_, true);
}

void TriggerSystem::deliver(const std::vector<TriggerEvent>& events, bool enter) {
    const char* hook = enter ? "onTriggerEnter" : "onTriggerExit";
    for (const auto& event : events) {
        // Each side's behaviours hear of the other collider, while both still exist.
        for (int side = 0; side < 2; ++side) {
            platform::Collider* self = (side == 0 ? event.a : event.b).getIfAlive();
            platform::Collider* other = (side == 0 ? event.b : event.a).getIfAlive();
            // Asked afresh for each side, as the first side's hooks may have destroyed either
            // collider. The test is symmetrical, so a failure rules out the second side too.
            if (!self || !other || self->destroyed() || other->destroyed()) break;
            auto& components = Access::components(self->gameObject());
            // A hook may add components to this object and move the list's storage, so the loop
            // keeps an index and rereads the size instead of holding iterators.
            for (std::size_t i = 0; i < components.size(); ++i) {
                Behaviour* b = asBehaviour(*components[i]);
                if (!b || !b->activeAndEnabled() || other->destroyed()) continue;
                // The hook as one reference, which std::function keeps in place: a call allocates nothing.
                struct Hook {
                    Behaviour* behaviour;
                    platform::Collider* other;
                    bool enter;
                } call{b, other, enter};
                context_.guarded(*b, hook, [&call] {
                    call.enter ? call.behaviour->onTriggerEnter(*call.other) : call.behaviour->onTriggerExit(*call.other);
                });
            }
        }
    }
}

}  // namespace engine
