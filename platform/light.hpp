#pragma once
// A point light: it lights what lies within `range` of its object's position, with its colour and
// intensity, while it is enabled on an active object.

#include "platform/assets.hpp"
#include "platform/scene_object.hpp"

namespace platform {

class Light : public Component {
public:
    // World units; 0 or more.
    virtual float range() const = 0;
    virtual void setRange(float range) = 0;
    // 0 or more.
    virtual float intensity() const = 0;
    virtual void setIntensity(float intensity) = 0;
    virtual Colour colour() const = 0;
    virtual void setColour(Colour colour) = 0;
};

}  // namespace platform
