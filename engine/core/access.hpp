#pragma once
// The engine's view of the bookkeeping fields that platform objects carry for it.

#include "platform/behaviour.hpp"
#include "platform/scene_object.hpp"

namespace engine {

struct Access {
    // Scene objects
    static bool& activeSelf(platform::SceneObject& o) { return o.activeSelf_; }
    static bool& activeInHierarchy(platform::SceneObject& o) { return o.activeInHierarchy_; }
    static bool& destroyed(platform::SceneObject& o) { return o.destroyed_; }
    static bool& isSceneRoot(platform::SceneObject& o) { return o.isSceneRoot_; }
    static bool& isTemplate(platform::SceneObject& o) { return o.isTemplate_; }
    static platform::SceneObject*& parent(platform::SceneObject& o) { return o.parent_; }
    static platform::ChildList& children(platform::SceneObject& o) { return o.children_; }
    static platform::ComponentList& components(platform::SceneObject& o) { return o.components_; }
    static platform::Runtime*& runtime(platform::SceneObject& o) { return o.runtime_; }
    static std::uint32_t& slot(platform::SceneObject& o) { return o.slot_; }
    static bool& watched(platform::SceneObject& o) { return o.watched_; }

    // Components
    static platform::SceneObject*& owner(platform::Component& c) { return c.owner_; }
    static bool& enabled(platform::Component& c) { return c.enabled_; }
    static bool& destroyed(platform::Component& c) { return c.destroyed_; }

    // Behaviours
    static const platform::ClassInfo*& classInfo(platform::Behaviour& b) { return b.class_; }
    static bool& woken(platform::Behaviour& b) { return b.woken_; }
    static bool& started(platform::Behaviour& b) { return b.started_; }
    static bool& startQueued(platform::Behaviour& b) { return b.startQueued_; }
    static bool& live(platform::Behaviour& b) { return b.live_; }
    static bool live(const platform::Behaviour& b) { return b.live_; }
};

}  // namespace engine
