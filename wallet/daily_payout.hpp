#pragma once
// The game's payout of a daily reward, on the calendar's object: a claim pays the row of the
// payout table for the reward being claimed into the wallet and stores the coins.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/daily_rewards.hpp"

namespace game {

class DailyPayout : public platform::Behaviour, public platform::DailyRewardPayout {
public:
    static void bind(platform::Binder<DailyPayout>& b);

    // Pays the row of `reward`, the number the calendar claims, logs and stores as "LastReward".
    // The shared DayCell::DaybyABo holds the day of whichever cell ran last, not the one claimed,
    // so it is not read here.
    void payReward(std::int32_t reward) override;
};

}  // namespace game
