#include "engine/frame/lifecycle.hpp"

#include <algorithm>

#include "engine/core/access.hpp"
#include "engine/frame/hook_pass.hpp"
#include "engine/scene/component_class.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;
using platform::SceneObject;

Lifecycle::Lifecycle(const platform::Registry& registry, Guard& guard, Scheduler& scheduler) : guard_(guard), scheduler_(scheduler) {
    for (const platform::ClassInfo* info : registry.inOrder()) {
        if (info->sequence >= bySequence_.size()) bySequence_.resize(info->sequence + 1, 0);
        bySequence_[info->sequence] = classes_.size();
        classIndex_[info] = classes_.size();
        classes_.push_back({info, {}, {}});
    }
    // Every system the table names, in its order, so that each takes its turns in that order.
    for (const auto& type : componentKinds().systems()) system(*type);
}

Lifecycle::~Lifecycle() = default;

void Lifecycle::clear() {
    for (auto& c : classes_) {
        c.frame.clear();
        c.fixed.clear();
    }
}

System& Lifecycle::system(const SystemType& type) {
    if (type.index >= systems_.size()) systems_.resize(type.index + 1);
    auto& made = systems_[type.index];
    if (!made) made = type.make(guard_);
    return *made;
}

System* Lifecycle::systemOf(const Component& component) {
    const SystemType* type = classOf(component).system;
    return type ? &system(*type) : nullptr;
}

// --- the graph's changes ---------------------------------------------------------------------------

Lifecycle::ClassLists& Lifecycle::listsOf(const platform::ClassInfo& info) {
    // The registry's classes are found by their registration number, checked against the class
    // itself; a class from elsewhere goes through the map.
    if (info.sequence < bySequence_.size()) {
        ClassLists& lists = classes_[bySequence_[info.sequence]];
        if (lists.info == &info) return lists;
    }
    return classes_[classIndex_.at(&info)];
}

void Lifecycle::attached(Component& component, const platform::ClassInfo* info, const ComponentKind* kind) {
    if (info) {
        if (!info->hasFrame && !info->hasFixedStep) return;
        auto& behaviour = static_cast<Behaviour&>(component);
        auto& lists = listsOf(*info);
        if (info->hasFrame) lists.frame.push_back(&behaviour);
        if (info->hasFixedStep) lists.fixed.push_back(&behaviour);
        return;
    }
    // A kind names the system of its class, which its components share.
    const SystemType* type = kind ? kind->system : classOf(component).system;
    if (type) system(*type).attached(component);
}

void Lifecycle::expectBehaviours(const platform::ClassInfo& info, std::size_t count) {
    auto& lists = listsOf(info);
    if (info.hasFrame) reserveMore(lists.frame, count);
    if (info.hasFixedStep) reserveMore(lists.fixed, count);
}

void Lifecycle::refreshLive(Behaviour& b) {
    Access::live(b) = Access::started(b) && b.enabled() && !b.destroyed() && b.gameObject().activeInHierarchy();
}

void Lifecycle::wakeAndEnable(Behaviour& b) {
    if (!Access::woken(b)) {
        Access::woken(b) = true;
        guard_.run(b, "onWake", [&b] { b.onWake(); });
    }
    if (b.enabled() && !b.destroyed() && b.gameObject().activeInHierarchy()) {
        guard_.run(b, "onEnable", [&b] { b.onEnable(); });
        scheduler_.queueStart(b);
    }
}

void Lifecycle::activeChanged(SceneObject& object, bool active) {
    auto& components = Access::components(object);
    // A component that a hook adds on the way is woken, enabled and shown by added() itself.
    const std::size_t count = components.size();
    bool kept = false;  // some component has a system
    for (std::size_t i = 0; i < count; ++i) {
        Component& component = *components[i];
        const ComponentClass& made = classOf(component);
        if (!made.behaviour) {
            if (made.system) {
                kept = true;
                if (!active) system(*made.system).hidden(component);
            }
            continue;
        }
        auto& b = static_cast<Behaviour&>(component);
        if (b.destroyed()) continue;
        if (active) wakeAndEnable(b);
        refreshLive(b);
    }
    // What is shown hears of it once the object's behaviours are awake.
    if (!active || !kept) return;
    for (std::size_t i = 0; i < count; ++i) {
        Component& component = *components[i];
        if (System* system = systemOf(component)) system->shown(component);
    }
}

void Lifecycle::touchBelow(SceneObject& top) {
    std::vector<SceneObject*> stack{&top};  // children pushed last first, so visited in order
    while (!stack.empty()) {
        SceneObject& object = *stack.back();
        stack.pop_back();
        for (auto& component : Access::components(object)) {
            if (System* system = systemOf(*component)) system->moved(*component);
        }
        stack.insert(stack.end(), Access::children(object).rbegin(), Access::children(object).rend());
    }
}

void Lifecycle::doomed(Component& component) {
    const ComponentClass& made = classOf(component);
    if (made.behaviour) {
        Access::live(static_cast<Behaviour&>(component)) = false;  // a destroyed behaviour runs no more hooks
    } else if (made.system) {
        system(*made.system).doomed(component);
    }
}

void Lifecycle::sweeping() {
    for (auto& lists : classes_) {
        std::erase_if(lists.frame, [](Behaviour* b) { return b->destroyed(); });
        std::erase_if(lists.fixed, [](Behaviour* b) { return b->destroyed(); });
    }
    scheduler_.dropDestroyedStarts();
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i]) systems_[i]->sweeping();
    }
}

// --- changes the game makes ------------------------------------------------------------------------

void Lifecycle::enabledChanged(Component& component) {
    Behaviour* b = asBehaviour(component);
    if (!b) {
        System* own = systemOf(component);
        if (own) own->enabledChanged(component);
        // A body built from the collider takes it out of its shape, or back in.
        tellHolders(component, own, "enabled");
        return;
    }
    if (b->enabled() && b->activeAndEnabled()) {
        guard_.run(*b, "onEnable", [b] { b->onEnable(); });
        scheduler_.queueStart(*b);
    }
    refreshLive(*b);
}

void Lifecycle::settingChanged(Component& component, std::string_view setting) {
    System* own = systemOf(component);
    if (own) own->settingChanged(component, setting);
    tellHolders(component, own, setting);
}

void Lifecycle::tellHolders(Component& component, const System* own, std::string_view setting) {
    // The other systems' components on the object and above it, which may be built from it.
    for (SceneObject* object = &component.gameObject(); object && !Access::isSceneRoot(*object); object = Access::parent(*object)) {
        for (auto& holder : Access::components(*object)) {
            System* system = systemOf(*holder);
            if (system && system != own && !holder->destroyed()) system->partSettingChanged(*holder, component, setting);
        }
    }
}

void Lifecycle::added(Component& component) {
    if (!component.gameObject().activeInHierarchy()) return;
    if (Behaviour* b = asBehaviour(component)) {
        if (b->destroyed()) return;
        Access::woken(*b) = true;
        guard_.run(*b, "onWake", [b] { b->onWake(); });
        if (b->activeAndEnabled()) {
            guard_.run(*b, "onEnable", [b] { b->onEnable(); });
            scheduler_.queueStart(*b);
        }
        refreshLive(*b);
    } else if (System* system = systemOf(component)) {
        // A player set to play on wake plays as it arrives on an active object, as on a shown one.
        system->shown(component);
    }
}

void Lifecycle::start(Behaviour& b) {
    if (Access::started(b) || !b.activeAndEnabled()) return;
    Access::started(b) = true;
    guard_.run(b, "onStart", [&b] { b.onStart(); });
    refreshLive(b);
}

// --- the frame's passes ----------------------------------------------------------------------------
// The systems' turns go by index: a hook run on the way may add a kind whose system is made then.

void Lifecycle::runFixedStepHooks() {
    const HookFailure failed = [this](Behaviour& b) { guard_.failed(&b, b.gameObject(), "onFixedStep"); };
    for (auto& lists : classes_) callOnFixedStep(lists.fixed, failed);
}

void Lifecycle::runFrameHooks() {
    const HookFailure failed = [this](Behaviour& b) { guard_.failed(&b, b.gameObject(), "onFrame"); };
    for (auto& lists : classes_) callOnFrame(lists.frame, failed);
}

void Lifecycle::systemsFixedStep() {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i]) systems_[i]->fixedStep();
    }
}

void Lifecycle::systemsAfterFrameHooks(float seconds) {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i]) systems_[i]->afterFrameHooks(seconds);
    }
}

void Lifecycle::systemsLate(float seconds) {
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i]) systems_[i]->late(seconds);
    }
}

}  // namespace engine
