#pragma once
// A streaming volume: an object tagged "Character" entering it loads the volume's piece of the
// world, a scene of its own, in the background beside the scenes already running; leaving it asks
// for the piece's unload in the same frame.

#include <string>

#include "platform/binder.hpp"
#include "platform/list.hpp"
#include "platform/physics.hpp"

namespace game {

class AdditiveLoad : public platform::Behaviour {
public:
    std::string OpenScene;

    static void bind(platform::Binder<AdditiveLoad>& b);

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

private:
    bool loaded = false;
    platform::List<std::string> scenesToUnload;
};

}  // namespace game
