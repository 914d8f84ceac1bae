#pragma once
// The daily-reward calendar kit, as the game sees it. The kit remembers when the last reward was
// claimed (stored settings "LastReward" and "LastRewardTime"), decides from the device clock which
// reward of its list can be claimed now, builds one day cell per reward day when its panel opens,
// and runs a claim when the player presses its claim button. The game takes part in two places: a
// day cell's parts learn the day they show, and a claim pays its reward through the payout on the
// calendar's object.

#include <cstdint>
#include <string>

namespace platform {

// One entry of a calendar's reward list, as its panel and pop-up show it.
struct DailyReward {
    std::int32_t amount = 0;
    std::string unit;
};

// A part of a day cell that wants to know its day: the kit tells it when it builds the cell.
// `day` is 1 for the first entry of the reward list.
class DailyRewardCell {
public:
    virtual ~DailyRewardCell() = default;
    virtual void setRewardDay(std::int32_t day, const DailyReward& reward) = 0;
};

// The game's share of a claim, found on the calendar's object: the kit runs it for the reward being
// claimed (1-based), after telling its claim listeners and before it records the claim.
class DailyRewardPayout {
public:
    virtual ~DailyRewardPayout() = default;
    virtual void payReward(std::int32_t reward) = 0;
};

}  // namespace platform
