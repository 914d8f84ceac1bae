#pragma once
// The garage panel: its five buttons call up car 0 (the special car of the city's box) to 4 (the
// shop's cars) beside the player when owned, and otherwise offer the shop or the box's buy panel.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/list.hpp"

namespace game {

class CarsCheck : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> Player;
    platform::List<platform::Ref<platform::SceneObject>> LuxeCars;
    platform::Ref<platform::SceneObject> ShopPanel;
    platform::Ref<platform::SceneObject> ShopButton;

    static void bind(platform::Binder<CarsCheck>& b);

    void CarInstant(std::int32_t i);

private:
    void placeAndSpawn(std::int32_t i);
};

}  // namespace game
