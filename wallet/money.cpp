/*
 * Moves the wallet between stored settings and static totals that other behaviours change
 * directly. Waking replaces the totals with the stored values, and each frame writes coins and
 * diamonds back.
 */
#include "wallet/money.hpp"

#include <limits>

namespace game {

void Money::bind(platform::Binder<Money>& b) {
    b.staticField("money", &Money::money, &Money::add)
     .staticField("diamond", &Money::diamond, &Money::add)
     .staticField("car1", &Money::car1, &Money::add)
     .staticField("car2", &Money::car2, &Money::add)
     .staticField("car3", &Money::car3, &Money::add)
     .staticField("car4", &Money::car4, &Money::add);
}

void Money::resetStatics() { money = diamond = car1 = car2 = car3 = car4 = 0; }

void Money::add(std::int32_t& total, std::int32_t amount) {
    // Adding in 64 bits keeps the sum exact, so the range check can work: 2147483600 + 100 gives
    // 2147483700, which is stored as 2147483647. A negative amount stops at the lowest value in
    // the same way.
    const std::int64_t sum = static_cast<std::int64_t>(total) + amount;
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    total = static_cast<std::int32_t>(sum < lowest ? lowest : (sum > highest ? highest : sum));
}

void Money::onWake() {
    money = settings().getInt("money");
    diamond = settings().getInt("diamond");
    car1 = settings().getInt("car1");
    car2 = settings().getInt("car2");
    car3 = settings().getInt("car3");
    car4 = settings().getInt("car4");
}

void Money::onFrame() {
    settings().setInt("money", money);
    settings().setInt("diamond", diamond);
    settings().flush();
}

}  // namespace game
