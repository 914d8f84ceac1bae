/*
 * Adds the four car behaviours to the registry, each under a string equal to its class name.
 */
#include "cars/register_cars.hpp"

#include "cars/car_buy.hpp"
#include "cars/car_shop.hpp"
#include "cars/cars_check.hpp"
#include "cars/garageopen.hpp"

namespace game {

void registerCars(platform::Registry& registry) {
    registry.add<CarShop>("CarShop");
    registry.add<CarsCheck>("CarsCheck");
    registry.add<CarBuy>("CarBuy");
    registry.add<Garageopen>("Garageopen");
}

}  // namespace game
