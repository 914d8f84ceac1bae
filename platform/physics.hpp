#pragma once
// Colliders, as the game's trigger hooks receive them.

#include "platform/scene_object.hpp"

namespace platform {

class Collider : public Component {
public:
    virtual bool isTrigger() const = 0;
};

}  // namespace platform
