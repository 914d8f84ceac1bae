#pragma once
// A knock-over prop: a vehicle touching it gives it a rigid body of mass 90 for 5 seconds, so it
// falls, slides or flies; once it is out of every camera's sight it stands again where it stood.

#include "platform/binder.hpp"
#include "platform/physics.hpp"
#include "platform/renderer.hpp"

namespace game {

class AddRig : public platform::Behaviour {
public:
    static void bind(platform::Binder<AddRig>& b);

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    platform::Vec3 pos{0.0f};
    platform::Quat rot = platform::identityRotation();
    platform::Ref<platform::Renderer> rend;
    bool trig = false;
};

}  // namespace game
