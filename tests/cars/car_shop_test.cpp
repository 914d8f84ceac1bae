// The car shop as the shipped scene runs it: browsing each car with and without the notice, and
// buying each car with enough, with coins short and with diamonds short. Each row is the same
// script over a different wallet and car.

#include <cstdint>
#include <string>

#include "support/shipped_script.hpp"

namespace {

// The test's own copy of what the shop must show and charge. Prices are held as numbers for the
// wallet arithmetic and as text for the labels, because the two can differ: car 1 costs 0 coins
// but its label reads "Free".
struct Car {
    int number;
    std::int32_t coins;
    std::int32_t diamonds;
    const char* coinText;
    const char* diamondText;
    const char* stand;  // the stand's position in the shipped scene
    const char* walk;   // the presses that bring the shop from car 1 to this car
};

// Rows stay in number order, since car() finds them by position. Car 4's walk is a single Prew
// press from car 1, so it also relies on the shop wrapping from the first car round to the last.
const Car kCars[] = {
    {1, 0, 0, "Free", "0", "0 2 -6", ""},
    {2, 45000, 0, "45000", "0", "20 2 -6", "press Canvas/Next\n"},
    {3, 125000, 1, "125000", "1", "40 2 -6", "press Canvas/Next\npress Canvas/Next\n"},
    {4, 200000, 25, "200000", "25", "60 2 -6", "press Canvas/Prew\n"},
};

// Takes 1 to 4 and checks no range: car(3) reads kCars[2].
const Car& car(int number) { return kCars[number - 1]; }

// Opens a script in the shop. The wallet is given before the first frame runs, so that frame
// already sees these totals.
std::string shopWith(std::int32_t coins, std::int32_t diamonds) {
    return "start CarShop\ngive money " + std::to_string(coins) + "\ngive diamond " + std::to_string(diamonds) +
           "\nframes 1\n";
}

// The coins and diamonds here are the wallet's totals, not the car's price.
struct BrowseCase {
    const char* name;
    int car;
    std::int32_t coins;
    std::int32_t diamonds;
    bool notice;
};

class Browsing : public ::testing::TestWithParam<BrowseCase> {};

// Walks to the car without buying it and checks what the shop displays. For car 1 the walk is
// empty, so those rows check the shop as it opens.
TEST_P(Browsing, ShowsTheCarsStandPricesAndTheNoticeOnlyWhenBothTotalsAreShort) {
    const BrowseCase& c = GetParam();
    const Car& k = car(c.car);
    std::string script = shopWith(c.coins, c.diamonds) + k.walk;
    script += "expect field Shop CarShop.i == " + std::to_string(k.number) + "\n";
    script += std::string("expect text Canvas/Price/Coins == \"") + k.coinText + "\"\n";
    script += std::string("expect text Canvas/Price/Diamonds == \"") + k.diamondText + "\"\n";
    script += std::string("expect position ShopCamera == ") + k.stand + "\n";
    // The camera's tilt is the same at each stand; only its position depends on the car.
    script += "expect rotation ShopCamera == 10 0 0\n";
    script += std::string(c.notice ? "expect visible" : "expect hidden") + " Canvas/NotEnough\n";
    // Browsing must not charge: the wallet is expected exactly as it was given.
    script += "expect money == " + std::to_string(c.coins) + "\nexpect diamond == " + std::to_string(c.diamonds) + "\n";
    EXPECT_SCRIPT_HOLDS(script);
}

// The notice needs both totals below the price. Car 3 costs 125000 and 1, so 124999 with 0 shows
// it, while 125000 with 0 does not. A price of 0 is undercut only by a negative total, which is
// why car 2 with 44999 coins hides the notice at 0 diamonds and shows it at -1.
INSTANTIATE_TEST_SUITE_P(
    EachCar, Browsing,
    ::testing::Values(BrowseCase{"Car1EmptyWallet", 1, 0, 0, false},
                      BrowseCase{"Car1InDebt", 1, -1, -1, true},
                      BrowseCase{"Car2EmptyWallet", 2, 0, 0, false},
                      BrowseCase{"Car2InDebt", 2, 44999, -1, true},
                      BrowseCase{"Car2CoinsShortDiamondsAtZero", 2, 44999, 0, false},
                      BrowseCase{"Car3BothShort", 3, 124999, 0, true},
                      BrowseCase{"Car3CoinsEnough", 3, 125000, 0, false},
                      BrowseCase{"Car3DiamondEnough", 3, 0, 1, false},
                      BrowseCase{"Car4BothShort", 4, 199999, 24, true},
                      BrowseCase{"Car4CoinsEnough", 4, 200000, 0, false},
                      BrowseCase{"Car4DiamondsEnough", 4, 0, 25, false}),
    cityline::testing::RowName{});

struct BuyCase {
    const char* name;
    int car;
    std::int32_t coins;
    std::int32_t diamonds;
    bool bought;
};

class Buying : public ::testing::TestWithParam<BuyCase> {};

// A purchase is followed through the charge, the ownership flag, the change of scene and a
// restart; a refusal must leave the wallet, the flag and the scene as they were.
TEST_P(Buying, ChargesRecordsAndReturnsOrShowsTheNoticeAndChangesNothing) {
    const BuyCase& c = GetParam();
    const Car& k = car(c.car);
    const std::string flag = "car" + std::to_string(k.number);
    std::string script = shopWith(c.coins, c.diamonds) + k.walk;
    if (c.bought) {
        // Called rather than pressed, to see the shop's own display before the city replaces it
        // at the end of the frame.
        script += "call Shop CarShop.SelectBtn\n";
        // What is left after the price: Car2ChangeLeft starts with 50000 coins and 3 diamonds,
        // pays 45000 and 0, and must end with 5000 and 3.
        const std::string coins = std::to_string(c.coins - k.coins);
        const std::string diamonds = std::to_string(c.diamonds - k.diamonds);
        script += "expect money == " + coins + "\nexpect diamond == " + diamonds + "\n";
        script += "expect " + flag + " == 1\nexpect setting " + flag + " == 1\n";
        script += "expect setting money == " + coins + "\nexpect setting diamond == " + diamonds + "\n";
        script += "expect plays Canvas/HUD == 1\nexpect state Canvas/HUD == bigsmall\n";
        script += "frames 1\nexpect scene == ToCity\n";
        // On disk after the next frame in the city, and kept through a kill.
        script += "frames 1\nexpect saved " + flag + " == 1\nexpect saved money == " + coins + "\n";
        // The restart is given no wallet and no flag, so the values expected here have to come
        // from what was saved.
        script += "kill\nstart\nexpect " + flag + " == 1\nexpect money == " + coins + "\nexpect diamond == " + diamonds + "\n";
    } else {
        // A real press is fine here, because a refusal loads no scene that would replace the
        // display.
        script += "press Canvas/Select\nexpect visible Canvas/NotEnough\n";
        script += "expect money == " + std::to_string(c.coins) + "\nexpect diamond == " + std::to_string(c.diamonds) + "\n";
        script += "expect " + flag + " == 0\nexpect setting " + flag + " == 0\nexpect plays Canvas/HUD == 0\n";
        // The extra frames give a wrongly started scene change time to show itself.
        script += "frames 5\nexpect scene == CarShop\nexpect field Shop CarShop.i == " + std::to_string(k.number) + "\n";
    }
    EXPECT_SCRIPT_HOLDS(script);
}

// One total short is enough to refuse, unlike the notice while browsing: car 3 is refused with
// 124999 coins and 1 diamond, and also with 125000 and 0. The Enough rows hold the exact price, so
// the comparison must accept equality.
INSTANTIATE_TEST_SUITE_P(
    EachCar, Buying,
    ::testing::Values(BuyCase{"Car1Free", 1, 0, 0, true},
                      BuyCase{"Car2Enough", 2, 45000, 0, true},
                      BuyCase{"Car2ChangeLeft", 2, 50000, 3, true},
                      BuyCase{"Car2CoinsShort", 2, 44999, 0, false},
                      BuyCase{"Car3Enough", 3, 125000, 1, true},
                      BuyCase{"Car3CoinsShort", 3, 124999, 1, false},
                      BuyCase{"Car3DiamondsShort", 3, 125000, 0, false},
                      BuyCase{"Car4Enough", 4, 200000, 25, true},
                      BuyCase{"Car4CoinsShort", 4, 199999, 25, false},
                      BuyCase{"Car4DiamondsShort", 4, 200000, 24, false}),
    cityline::testing::RowName{});

}  // namespace
