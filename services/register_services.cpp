/*
 * Adds the ad, consent and share behaviours to the registry, each under its class name as text.
 */
#include "services/register_services.hpp"

#include "services/ad.hpp"
#include "services/gdpr_request.hpp"
#include "services/share.hpp"

namespace game {

void registerServices(platform::Registry& registry) {
    registry.add<Ad>("Ad");
    registry.add<GDPR_request>("GDPR_request");
    registry.add<Share>("Share");
}

}  // namespace game
