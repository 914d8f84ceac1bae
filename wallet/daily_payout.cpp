#include "wallet/daily_payout.hpp"

#include <array>

#include "wallet/money.hpp"

namespace game {
namespace {

struct Prize {
    std::int32_t* total;
    std::int32_t amount;
};

// The payout table, by day number from 1; any other day pays nothing.
const std::array<Prize, 8>& payoutTable() {
    static const std::array<Prize, 8> table{{{&Money::money, 500},
                                             {&Money::money, 1500},
                                             {&Money::money, 2000},
                                             {&Money::diamond, 5},
                                             {&Money::money, 50000},
                                             {&Money::diamond, 9},
                                             {&Money::money, 100000},
                                             {&Money::diamond, 150}}};
    return table;
}

}  // namespace

void DailyPayout::bind(platform::Binder<DailyPayout>&) {}

void DailyPayout::payReward(std::int32_t reward) {
    if (reward >= 1 && reward <= static_cast<std::int32_t>(payoutTable().size())) {
        const Prize& prize = payoutTable()[static_cast<std::size_t>(reward - 1)];
        Money::add(*prize.total, prize.amount);
    }
    // Diamonds are stored by the wallet's own save on the next frame.
    settings().setInt("money", Money::money);
}

}  // namespace game
