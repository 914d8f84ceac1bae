#include "wallet/day_cell.hpp"

namespace game {

void DayCell::bind(platform::Binder<DayCell>& b) { b.field("day", &DayCell::day).staticField("DaybyABo", &DayCell::DaybyABo); }

// With several cells on screen the value left at the end of the frame is that of the cell that ran
// last; the payout does not read it (see DailyPayout).
void DayCell::onFrame() { DaybyABo = day; }

void DayCell::setRewardDay(std::int32_t rewardDay, const platform::DailyReward&) { day = rewardDay; }

}  // namespace game
