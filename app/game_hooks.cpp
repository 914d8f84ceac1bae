/*
 * Lets scripts read and add to the wallet by field name. Both hooks look the name up in one
 * function that points at the game's own static total, so reads see the live value and adds change
 * it in place.
 */
#include "app/game_hooks.hpp"

#include <algorithm>
#include <limits>

#include "wallet/money.hpp"

namespace app {
namespace {

std::int32_t* walletTotal(std::string_view field) {
    using game::Money;
    if (field == "money") return &Money::money;
    if (field == "diamond") return &Money::diamond;
    if (field == "car1") return &Money::car1;
    if (field == "car2") return &Money::car2;
    if (field == "car3") return &Money::car3;
    if (field == "car4") return &Money::car4;
    // Names match exactly, case included; for any other, the read hook gives nullopt and the add
    // hook false, changing nothing.
    return nullptr;
}

}  // namespace

engine::scenario::Hooks gameHooks() {
    engine::scenario::Hooks hooks;
    hooks.walletField = [](std::string_view field) -> std::optional<std::int64_t> {
        const std::int32_t* total = walletTotal(field);
        if (!total) return std::nullopt;
        return *total;
    };
    hooks.walletAdd = [](std::string_view field, std::int64_t amount) {
        std::int32_t* total = walletTotal(field);
        if (!total) return false;
        // Held in 64 bits so the clamp runs before the narrowing cast, which would wrap:
        // 4294967297 would become 1, but is passed on as 2147483647.
        constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
        // The game's adder keeps a total within its range; an amount beyond it reaches the same end.
        game::Money::add(*total, static_cast<std::int32_t>(std::clamp(amount, lowest, highest)));
        return true;
    };
    return hooks;
}

}  // namespace app
