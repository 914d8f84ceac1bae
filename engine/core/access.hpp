#pragma once
// The engine's view of the bookkeeping fields that platform objects carry for it.

#include <cstdint>
#include <string>

#include "platform/behaviour.hpp"
#include "platform/binder.hpp"
#include "platform/scene_object.hpp"

namespace engine {

// One bit of an object's or a component's flags, read and written as a bool.
class FlagBit {
public:
    // Keeps a reference to the flags, so a FlagBit must not outlive the object it came from.
    FlagBit(std::uint8_t& flags, std::uint8_t bit) : flags_(flags), bit_(bit) {}
    operator bool() const { return (flags_ & bit_) != 0; }
    FlagBit& operator=(bool set) {
        // Leaves the other bits alone: with flags 0b0101 and bit 0b0100, assigning false gives
        // 0b0001.
        flags_ = static_cast<std::uint8_t>(set ? flags_ | bit_ : flags_ & ~bit_);
        return *this;
    }
    // Copies the other flag's value, not which bit it refers to; the reference member would
    // otherwise leave the class without copy assignment.
    FlagBit& operator=(const FlagBit& other) { return *this = static_cast<bool>(other); }

private:
    std::uint8_t& flags_;
    std::uint8_t bit_;
};

struct Access {
    // Scene objects
    static FlagBit activeSelf(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kActiveSelf}; }
    static FlagBit activeInHierarchy(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kActiveInHierarchy}; }
    static FlagBit destroyed(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kDestroyed}; }
    static FlagBit isSceneRoot(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kSceneRoot}; }
    static FlagBit isTemplate(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kTemplate}; }
    static platform::SceneObject*& parent(platform::SceneObject& o) { return o.parent_; }
    static platform::ChildList& children(platform::SceneObject& o) { return o.children_; }
    static platform::ComponentList& components(platform::SceneObject& o) { return o.components_; }
    static platform::Runtime*& runtime(platform::SceneObject& o) { return o.runtime_; }
    static FlagBit watched(platform::SceneObject& o) { return {o.flags_, platform::SceneObject::kWatched}; }
    // Gives the object the tag of that number (SceneObject::internTag).
    static void setTag(platform::SceneObject& o, std::uint32_t number) { o.setTagNumber(number); }

    // Components
    static platform::SceneObject*& owner(platform::Component& c) { return c.owner_; }
    // An engine component's kind's number, or a behaviour's class's.
    static std::uint16_t& number(platform::Component& c) { return c.number_; }
    static std::uint16_t number(const platform::Component& c) { return c.number_; }
    // A behaviour that its class made, in its class's pool.
    static bool pooled(const platform::Component& c) { return (c.flags_ & platform::Component::kPooled) != 0; }
    static FlagBit enabled(platform::Component& c) { return {c.flags_, platform::Component::kEnabled}; }
    static FlagBit destroyed(platform::Component& c) { return {c.flags_, platform::Component::kDestroyed}; }

    // Behaviours
    static void setClassInfo(platform::Behaviour& b, const platform::ClassInfo& info) { b.number_ = info.number; }
    static FlagBit woken(platform::Behaviour& b) { return {b.flags_, platform::Component::kWoken}; }
    static FlagBit started(platform::Behaviour& b) { return {b.flags_, platform::Component::kStarted}; }
    static FlagBit startQueued(platform::Behaviour& b) { return {b.flags_, platform::Component::kStartQueued}; }
    static FlagBit live(platform::Behaviour& b) { return {b.flags_, platform::Component::kLive}; }
    static bool live(const platform::Behaviour& b) { return (b.flags_ & platform::Component::kLive) != 0; }
};

}  // namespace engine
