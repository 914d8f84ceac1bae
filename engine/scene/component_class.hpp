#pragma once
// What the frame asks of every component again and again: is it a behaviour, and which system keeps
// it. A cast across a class hierarchy costs hundreds of instructions, and a load, activation, a
// move and teardown ask it of every component, so the answers are found once per class and kept by
// the class's type_info, in a small cache of each thread's own (a slot taken by another class is
// worked out again).

#include <typeinfo>

#include "engine/scene/system.hpp"
#include "platform/behaviour.hpp"

namespace engine {

struct ComponentClass {
    const std::type_info* type = nullptr;
    bool behaviour = false;
    // The system of the class's kinds (kinds of one class share it); null for none.
    const SystemType* system = nullptr;
};

const ComponentClass& classOf(const platform::Component& component);

inline platform::Behaviour* asBehaviour(platform::Component& component) {
    return classOf(component).behaviour ? static_cast<platform::Behaviour*>(&component) : nullptr;
}
inline const platform::Behaviour* asBehaviour(const platform::Component& component) {
    return classOf(component).behaviour ? static_cast<const platform::Behaviour*>(&component) : nullptr;
}

}  // namespace engine
