#pragma once
// A clickable object: a press on its collider logs a line and runs the handlers the scene binds to
// its event.

#include "platform/binder.hpp"

namespace game {

class ObjectClick : public platform::Behaviour {
public:
    static void bind(platform::Binder<ObjectClick>& b);

    void onPointerDown() override;

    void EventClick();

private:
    platform::SceneEvent anEvent;
};

}  // namespace game
