#include "engine/kits/daily_rewards.hpp"

#include <charconv>
#include <chrono>
#include <limits>

#include "platform/device_clock.hpp"

namespace engine {
namespace {

const char* const kLastReward = "LastReward";
const char* const kLastRewardTime = "LastRewardTime";

// The UTC calendar day of a moment, counted from 1970-01-01.
std::int64_t dayOf(platform::UtcTime time) {
    return std::chrono::floor<std::chrono::days>(time).time_since_epoch().count();
}

}  // namespace

void DailyRewards::bind(platform::Binder<DailyRewards>& b) {
    b.field("rewards", &DailyRewards::rewards)
        .field("dailyRewardPrefab", &DailyRewards::dailyRewardPrefab)
        .field("dailyRewardsGroup", &DailyRewards::dailyRewardsGroup)
        .field("buttonClaim", &DailyRewards::buttonClaim)
        .field("textStatus", &DailyRewards::textStatus)
        .field("panelReward", &DailyRewards::panelReward)
        .field("textReward", &DailyRewards::textReward)
        .field("buttonCloseReward", &DailyRewards::buttonCloseReward)
        .field("onClaimPrize", &DailyRewards::onClaimPrize)
        .field("availableReward", &DailyRewards::availableReward)
        .field("lastReward", &DailyRewards::lastReward)
        .field("cellsBuilt", &DailyRewards::cellsBuilt)
        .op("ClaimPrize", &DailyRewards::ClaimPrize)
        .op("CloseReward", &DailyRewards::CloseReward);
}

std::string DailyRewards::entryText(const platform::DailyReward& reward) {
    return std::to_string(reward.amount) + " " + reward.unit;
}

void DailyRewards::onWake() {
    readRewards();
    buttonClaim->bind(*this, &DailyRewards::ClaimPrize);
    buttonCloseReward->bind(*this, &DailyRewards::CloseReward);
    panelReward->setActive(false);
}

// The panel opens: the reward is worked out afresh, and the cells are built the first time.
void DailyRewards::onEnable() {
    checkRewards();
    if (cellsBuilt == 0) buildCells();
    updateStatus();
}

void DailyRewards::ClaimPrize() {
    // The available reward is bound state that a tool may set: one beyond the list claims nothing.
    const bool inList = availableReward >= 1 && static_cast<std::size_t>(availableReward) <= entries_.size();
    if (inList) {
        const platform::DailyReward& claimed = entries_[static_cast<std::size_t>(availableReward - 1)];
        // The listeners: the kit's pop-up, then those bound in the scene.
        textReward->setText("You got " + entryText(claimed) + "!");
        panelReward->setActive(true);
        onClaimPrize.invoke();
        if (auto* payout = gameObject().findComponent<platform::DailyRewardPayout>()) payout->payReward(availableReward);
        log().info("Reward [" + entryText(claimed) + "] Claimed!");
        settings().setInt(kLastReward, availableReward);
        const platform::UtcTime now = runtime().clock().now();
        settings().setText(kLastRewardTime, platform::formatUtc(std::chrono::floor<std::chrono::minutes>(now)));
    } else if (availableReward == 0) {
        log().error("Error! The player is trying to claim the same reward twice.");
    }
    checkRewards();
    updateStatus();
}

void DailyRewards::CloseReward() { panelReward->setActive(false); }

// Each entry is an amount and a unit after it, "500 Coins"; an entry that is not is an error line,
// and it stays in the list (so that the days after it keep their numbers) with amount 0.
void DailyRewards::readRewards() {
    entries_.clear();
    for (std::size_t i = 0; i < rewards.size(); ++i) {
        const std::string& text = rewards[i];
        platform::DailyReward entry;
        const char* const end = text.data() + text.size();
        const auto [next, failed] = std::from_chars(text.data(), end, entry.amount);
        const bool read = failed == std::errc() && next != end && *next == ' ' && next + 1 != end;
        if (read) {
            entry.unit.assign(next + 1, end);
        } else {
            entry = {0, text};
            log().error("DailyRewards on '" + gameObject().path() + "': reward " + std::to_string(i + 1) + " '" + text +
                        "': expected an amount and a unit, as \"500 Coins\"");
        }
        entries_.push_back(std::move(entry));
        if (entries_.size() == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) break;
    }
}

void DailyRewards::checkRewards() {
    const auto count = static_cast<std::int32_t>(entries_.size());
    lastReward = settings().getInt(kLastReward);
    if (count == 0) {
        availableReward = -1;
        return;
    }
    const std::string stored = settings().getText(kLastRewardTime);
    if (stored.empty()) {
        availableReward = 1;
        return;
    }
    const std::optional<platform::UtcTime> claimedAt = platform::parseUtc(stored);
    if (!claimedAt) {
        // A stored time that is no date cannot say when the last claim was: the cycle starts again.
        if (!reportedStoredTime_) {
            log().error("DailyRewards: stored " + std::string(kLastRewardTime) + " '" + stored + "' is no date; the calendar starts again");
            reportedStoredTime_ = true;
        }
        availableReward = 1;
        return;
    }
    const std::int64_t today = dayOf(runtime().clock().now());
    const std::int64_t claimedDay = dayOf(*claimedAt);
    if (today < claimedDay) {
        availableReward = -1;
    } else if (today == claimedDay) {
        availableReward = 0;
    } else if (today == claimedDay + 1 && lastReward >= 1 && lastReward < count) {
        availableReward = lastReward + 1;
    } else {
        availableReward = 1;
    }
}

// One cell per reward day, a copy of the template under the group, named "Day1", "Day2", ...; every
// part of a cell that wants its day is told it.
void DailyRewards::buildCells() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto day = static_cast<std::int32_t>(i + 1);
        platform::Ref<platform::SceneObject> cell =
            spawn(*dailyRewardPrefab, dailyRewardsGroup->position(), dailyRewardsGroup->rotation());
        cell->setParent(&*dailyRewardsGroup, true);
        cell->setName("Day" + std::to_string(day));
        if (auto* label = cell->findComponent<platform::TextLabel>()) label->setText("Day " + std::to_string(day) + ": " + entryText(entries_[i]));
        for (const auto& part : cell->componentsInChildren<platform::Component>(true)) {
            if (auto* wants = dynamic_cast<platform::DailyRewardCell*>(part.getIfAlive())) wants->setRewardDay(day, entries_[i]);
        }
        ++cellsBuilt;
    }
}

void DailyRewards::updateStatus() {
    if (availableReward >= 1) {
        textStatus->setText("Claim your reward of day " + std::to_string(availableReward) + "!");
    } else if (availableReward == 0) {
        textStatus->setText("Come back tomorrow for your next reward.");
    } else {
        textStatus->setText("No reward can be claimed now.");
    }
}

}  // namespace engine
