/*
 * Ties each behaviour class to the type name that scene data uses, so a changed name here breaks
 * scenes that mention it.
 */
#include "wallet/register_wallet.hpp"

#include "wallet/daily_payout.hpp"
#include "wallet/day_cell.hpp"
#include "wallet/money.hpp"
#include "wallet/money_kanchox.hpp"
#include "wallet/personage_scr.hpp"

namespace game {

void registerWallet(platform::Registry& registry) {
    // The late execution order lets the wallet save after other hooks have changed it.
    registry.setWallet(registry.add<Money>("Money", Money::kExecutionOrder));
    registry.add<Money_kanchox>("Money_kanchox");
    registry.add<PersonageScr>("PersonageScr");
    registry.add<DayCell>("DayCell");
    registry.add<DailyPayout>("DailyPayout");
}

}  // namespace game
