#pragma once
// A day cell of the daily-reward calendar: the calendar kit builds one per reward day and tells it
// its day; every frame the cell publishes its day into the value all cells share.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/daily_rewards.hpp"

namespace game {

class DayCell : public platform::Behaviour, public platform::DailyRewardCell {
public:
    static inline std::int32_t DaybyABo = 0;
    std::int32_t day = 0;

    static void bind(platform::Binder<DayCell>& b);
    static void resetStatics() { DaybyABo = 0; }

    void onFrame() override;

    void setRewardDay(std::int32_t rewardDay, const platform::DailyReward& reward) override;
};

}  // namespace game
