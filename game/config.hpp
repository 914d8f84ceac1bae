#pragma once
// The game's own configuration: values of the published game that its behaviours share. Scene data
// (ad unit ids, panels, prices on objects) stays in the scene files; what is here is the same in
// every scene.

#include <cstdint>
#include <string_view>

namespace game {

// The game's title, as the store lists it and as the share sheet's subject line shows it.
inline constexpr std::string_view kTitle = "Cityline: Open City Driving";
// The store's details page for the game's application identifier (org.cityline.opencity).
inline constexpr std::string_view kStoreLink = "https://play.google.com/store/apps/details?id=org.cityline.opencity";

// The game's other outward links, each opened in the system browser or the store app. The developer
// page lists the maker's other games in the same store as the store page.
inline constexpr std::string_view kDeveloperPageLink = "https://play.google.com/store/apps/developer?id=Cityline+Studio";
inline constexpr std::string_view kPrivacyPolicyLink = "https://cityline.org/privacy-policy";
inline constexpr std::string_view kFacebookLink = "https://www.facebook.com/citylinestudio";
inline constexpr std::string_view kInstagramLink = "https://www.instagram.com/citylinestudio/";
inline constexpr std::string_view kVideoChannelLink = "https://www.youtube.com/@citylinestudio";

// The frame rate the game asks the engine for.
inline constexpr int kTargetFrameRate = 60;

// The one keyword of banner and interstitial ad requests: it names the ads integration sample the
// game's ad controller was built from.
inline constexpr std::string_view kAdRequestKeyword = "mobile-ads-integration-sample";
// Coins paid for watching a rewarded ad to its end, whatever the network's reward says.
inline constexpr std::int32_t kRewardedAdCoins = 5000;

// The device on which the consent service applies its debug settings, as the service reports it.
inline constexpr std::string_view kConsentTestDeviceId = "5C1A7E42-9B3D-4F60-A8E1-2D47C9B05F13";

}  // namespace game
