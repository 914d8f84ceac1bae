#pragma once
// A camera looks from its object's position along the object's forward axis, with a vertical field
// of view, and sees what lies between its near and far planes. Its depth-texture mode says which
// extra textures it renders for the shaders that read them (flags, combined with |).

#include "platform/scene_object.hpp"

namespace platform {

inline constexpr int kDepthTextureNone = 0;
inline constexpr int kDepthTextureDepth = 1;
inline constexpr int kDepthTextureDepthNormals = 2;
inline constexpr int kDepthTextureMotionVectors = 4;

class Camera : public Component {
public:
    // Degrees, from the bottom to the top of the view.
    virtual float fieldOfView() const = 0;
    virtual void setFieldOfView(float degrees) = 0;
    // Distances from the camera, in metres.
    virtual float nearClip() const = 0;
    virtual float farClip() const = 0;
    virtual int depthTextureMode() const = 0;
    virtual void setDepthTextureMode(int flags) = 0;
};

}  // namespace platform
