#pragma once
// Spins a set of wheels about their x axis by a fixed angle every frame: `maxSpeed` times
// `wheelSpeed` degrees, with `wheelSpeed` held to -0.4 ... 0.4. The angle counts frames, not
// seconds.

#include "platform/binder.hpp"
#include "platform/list.hpp"

namespace game {

class WheelRot : public platform::Behaviour {
public:
    float wheelSpeed = 0.1f;
    platform::List<platform::Ref<platform::SceneObject>> wheels;
    float TotalSpeed = 0.0f;
    float maxSpeed = 50.0f;

    static constexpr float kSpeedLimit = 0.4f;

    static void bind(platform::Binder<WheelRot>& b);

    void onFrame() override { wheelRot(); }

private:
    void wheelRot();

    float baseNum = 1.0f;
};

}  // namespace game
