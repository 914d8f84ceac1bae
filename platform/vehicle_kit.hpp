#pragma once
// The vehicle-driving and traffic kit, as the game sees it: the kit drives the cars and the traffic,
// lets the player get in and out, moves the on-foot character and points the follow camera. The game
// writes three of its settings: the global get-out flag, the follow camera's target height offset
// and the on-foot character's move-speed multiplier.

#include "platform/math.hpp"
#include "platform/scene_object.hpp"

namespace platform {

// The kit's settings for the whole game, not for one vehicle.
struct VehicleKit {
    // While set, each frame the kit withdraws the driving request as soon as its get-in/get-out guard
    // timer (3 seconds after each get-in or get-out) is at zero, as its own get-out button does.
    // False at the start of each run.
    static inline bool getOut = false;
};

// The kit's follow camera: it centres its view on a point about targetOffset() above the followed
// character and eases toward a changed offset with its own smoothing.
class FollowCamera : public Component {
public:
    // World units; the height is its y.
    virtual Vec3 targetOffset() const = 0;
    virtual void setTargetOffset(Vec3 offset) = 0;
};

// The kit's on-foot character: on the ground its horizontal speed is the running animation's
// displacement over the frame times the multiplier, divided by the frame time.
class OnFootCharacter : public Component {
public:
    // 1 by default; scales the ground speed linearly.
    virtual float moveSpeedMultiplier() const = 0;
    virtual void setMoveSpeedMultiplier(float multiplier) = 0;
};

}  // namespace platform
