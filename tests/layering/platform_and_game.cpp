// A behaviour that includes the platform and another subsystem, as behaviours do: it builds, so
// the other probes fail for what they include and nothing else.
#include "platform/binder.hpp"
#include "wallet/money.hpp"

namespace {

[[maybe_unused]] std::int32_t probeTotal() { return game::Money::money; }

}  // namespace
