#include "effects/wheel_rot.hpp"

namespace game {

void WheelRot::bind(platform::Binder<WheelRot>& b) {
    b.field("wheelSpeed", &WheelRot::wheelSpeed)
        .field("wheels", &WheelRot::wheels)
        .field("TotalSpeed", &WheelRot::TotalSpeed)
        .field("maxSpeed", &WheelRot::maxSpeed)
        .field("baseNum", &WheelRot::baseNum);
}

void WheelRot::wheelRot() {
    baseNum += 1.0f;
    if (wheelSpeed >= kSpeedLimit) {
        wheelSpeed = kSpeedLimit;
    } else if (wheelSpeed <= -kSpeedLimit) {
        wheelSpeed = -kSpeedLimit;
    }
    TotalSpeed = maxSpeed * wheelSpeed;
    // Set outright in world axes: the wheel's own yaw and roll, and its parents', are replaced.
    for (const auto& wheel : wheels) wheel->setEulerAngles({baseNum * TotalSpeed, 0.0f, 0.0f});
}

}  // namespace game
