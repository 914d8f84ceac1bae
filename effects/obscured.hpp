#pragma once
// Draws everything below it in render queue 2002, after the opaque geometry: every frame, the own
// material of each renderer of its object and its children (hidden ones too) goes to that queue,
// unless it is `stoppedMaterial`.

#include <memory>

#include "platform/binder.hpp"

namespace game {

class Obscured : public platform::Behaviour {
public:
    std::shared_ptr<platform::Material> stoppedMaterial;

    static constexpr std::int32_t kQueue = 2002;

    static void bind(platform::Binder<Obscured>& b);

    void onFrame() override;
};

}  // namespace game
