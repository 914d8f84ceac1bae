#pragma once
// A checkpoint volume: anything entering it logs "Activate" and runs the callback, when one is set.
// No code of the game sets it.

#include <functional>

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class Checkpoint : public platform::Behaviour {
public:
    std::function<void()> CheckpointActivated;

    static void bind(platform::Binder<Checkpoint>& b);

    void onTriggerEnter(platform::Collider& other) override;
};

}  // namespace game
