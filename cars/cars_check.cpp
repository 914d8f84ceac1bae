#include "cars/cars_check.hpp"

#include <array>

#include "cars/car_buy.hpp"
#include "wallet/money.hpp"

namespace game {

void CarsCheck::bind(platform::Binder<CarsCheck>& b) {
    b.field("Player", &CarsCheck::Player)
        .field("LuxeCars", &CarsCheck::LuxeCars)
        .field("ShopPanel", &CarsCheck::ShopPanel)
        .field("ShopButton", &CarsCheck::ShopButton)
        .op("CarInstant", &CarsCheck::CarInstant);
}

void CarsCheck::CarInstant(std::int32_t i) {
    if (i >= 1 && i <= 4) {
        const std::array<const std::int32_t*, 4> owned{&Money::car1, &Money::car2, &Money::car3, &Money::car4};
        if (*owned[static_cast<std::size_t>(i - 1)] != 1) {
            ShopButton->setActive(true);
            return;
        }
        ShopPanel->setActive(false);
        ShopButton->setActive(false);
        placeAndSpawn(i);
    } else if (i == 0) {
        CarBuy& box = *CarBuy::cb;
        if (box.FerBuy != 0) {
            ShopPanel->setActive(false);
            ShopButton->setActive(false);
            placeAndSpawn(0);
            box.BuyBox->setActive(false);
        } else {
            box.BuyPanel->setActive(true);
        }
        ShopButton->setActive(false);
    }
}

// The template goes to the player's position plus (1, 1, 3) on the world axes, whatever way the
// player faces, takes the player's rotation, and a copy of it is spawned where it stands.
void CarsCheck::placeAndSpawn(std::int32_t i) {
    platform::SceneObject& car = *LuxeCars.at(static_cast<std::size_t>(i));
    car.setPosition(Player->position() + platform::Vec3{1.0f, 1.0f, 3.0f});
    car.setRotation(Player->rotation());
    spawn(car, car.position(), car.rotation());
}

}  // namespace game
