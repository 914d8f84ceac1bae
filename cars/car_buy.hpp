#pragma once
// The special car's box in the city: the player standing in it is offered the car on the buy
// panel, whose button hands it over for nothing; the mark "FerBuy" keeps it owned across runs.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class CarBuy : public platform::Behaviour {
public:
    static inline platform::Ref<CarBuy> cb;
    std::int32_t FerBuy = 0;
    platform::Ref<platform::SceneObject> BuyPanel;
    platform::Ref<platform::SceneObject> FerrariBox;
    platform::Ref<platform::SceneObject> BuyBox;

    static void bind(platform::Binder<CarBuy>& b);
    static void resetStatics() { cb.reset(); }

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

    void OandCBox();
};

}  // namespace game
