#pragma once
// Cleans up every active options display of the display kit in the loaded scenes, in the order they
// are found, when a button or an event runs CleanupScene.

#include "platform/binder.hpp"

namespace game {

class CleanUpAll : public platform::Behaviour {
public:
    static void bind(platform::Binder<CleanUpAll>& b);

    void CleanupScene();
};

}  // namespace game
