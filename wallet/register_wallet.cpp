#include "wallet/register_wallet.hpp"

#include "wallet/money.hpp"
#include "wallet/money_kanchox.hpp"

namespace game {

void registerWallet(platform::Registry& registry) {
    registry.add<Money>("Money", Money::kExecutionOrder);
    registry.add<Money_kanchox>("Money_kanchox");
}

}  // namespace game
