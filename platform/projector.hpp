#pragma once
// A projector casts its material onto the surfaces in front of it, along its object's forward axis.

#include <memory>

#include "platform/assets.hpp"
#include "platform/scene_object.hpp"

namespace platform {

class Projector : public Component {
public:
    // Empty: the projector casts nothing.
    virtual std::shared_ptr<Material> material() const = 0;
    virtual void setMaterial(std::shared_ptr<Material> material) = 0;
};

}  // namespace platform
