#pragma once
// The headless daily-reward calendar kit: a reward list set in the scene, the reward that can be
// claimed now (from the stored "LastReward" and "LastRewardTime" and the device clock), a panel
// that builds one day cell per reward day when it first opens, a claim button, a pop-up for the
// reward received and the claim listeners bound in the scene.
//
// Days are UTC calendar days: a new day begins at midnight UTC. The day after the last claim offers
// the next reward of the list; after the last one, or when a whole day was missed, the cycle starts
// again at the first. On the day of a claim nothing more can be claimed (available reward 0); with
// the clock set back before the day of the last claim, or with an empty list, nothing can be
// claimed at all (available reward -1).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/daily_rewards.hpp"

namespace engine {

class DailyRewards : public platform::Behaviour {
public:
    // Designer fields: each reward as its amount and unit, "500 Coins".
    std::vector<std::string> rewards;
    platform::Ref<platform::SceneObject> dailyRewardPrefab;  // the day cell template
    platform::Ref<platform::SceneObject> dailyRewardsGroup;  // where the cells go
    platform::Ref<platform::Button> buttonClaim;
    platform::Ref<platform::TextLabel> textStatus;
    platform::Ref<platform::SceneObject> panelReward;  // the pop-up
    platform::Ref<platform::TextLabel> textReward;
    platform::Ref<platform::Button> buttonCloseReward;
    platform::SceneEvent onClaimPrize;  // the claim listeners of the scene
    // State, bound so that scenarios and tools can read it.
    std::int32_t availableReward = 0;
    std::int32_t lastReward = 0;
    std::int32_t cellsBuilt = 0;

    static void bind(platform::Binder<DailyRewards>& b);

    void onWake() override;
    void onEnable() override;

    void ClaimPrize();
    void CloseReward();

    // The entries of the reward list, read when the calendar woke.
    const std::vector<platform::DailyReward>& entries() const { return entries_; }
    // The text of an entry as the panel, the pop-up and the log show it: "5 Diamonds".
    static std::string entryText(const platform::DailyReward& reward);

private:
    void readRewards();
    void checkRewards();
    void buildCells();
    void updateStatus();

    std::vector<platform::DailyReward> entries_;
    bool reportedStoredTime_ = false;
};

}  // namespace engine
