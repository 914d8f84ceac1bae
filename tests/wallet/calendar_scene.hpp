#pragma once
// A calendar in a tiny scene: the wallet and a hidden daily-reward panel with its payout, its cell
// template, claim button and pop-up; `rewards` is the JSON list of its reward entries, `more` further
// fields of the calendar (", \"onClaimPrize\": [...]") and `objects` further objects of the scene.

#include <string>

namespace cityline::testing {

inline std::string calendarScene(const std::string& rewards, const std::string& more = {}, const std::string& objects = {}) {
    return R"({"objects": [
  {"name": "Wallet", "components": [{"type": "Money"}]},
  {"name": "Calendar", "active": false, "components": [
    {"type": "DailyRewards", "rewards": )" +
           rewards + R"(, "dailyRewardPrefab": "Calendar/Cell", "dailyRewardsGroup": "Calendar/Days",
     "buttonClaim": "Calendar/Claim", "textStatus": "Calendar/Status", "panelReward": "Calendar/Popup",
     "textReward": "Calendar/Popup", "buttonCloseReward": "Calendar/Popup")" +
           more + R"(},
    {"type": "DailyPayout"}],
   "children": [
    {"name": "Cell", "template": true, "components": [{"type": "TextLabel"}, {"type": "DayCell"}]},
    {"name": "Days"},
    {"name": "Status", "components": [{"type": "TextLabel"}]},
    {"name": "Claim", "components": [{"type": "Button"}]},
    {"name": "Popup", "components": [{"type": "TextLabel"}, {"type": "Button"}]}]})" +
           objects + "]}";
}

}  // namespace cityline::testing
