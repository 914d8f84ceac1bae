// The garage panel on the shipped city: each owned car called up beside the player, each car not
// owned offering the shop, a second copy, and requests outside 0 to 4.

#include <string>

#include "cars/cars_check.hpp"
#include "support/shipped_script.hpp"
#include "support/city.hpp"
#include "wallet/money.hpp"

namespace {

// One press of a garage button, with the car's ownership and the way the player faces.
struct SpawnCase {
    const char* name;
    int car;
    bool owned;
    int facing;  // the player's turn about the up axis, in degrees
};

const char* kPlayerAt = "-60 1 60";
// From (-60, 1, 60) this gives (-59, 2, 63). The offset does not turn with the player, so the same
// spot is expected for each facing.
const char* kCarAt = "-59 2 63";  // the player's position plus (1, 1, 3) on the world axes

class CallingUp : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(CallingUp, SpawnsAnOwnedCarBesideThePlayerOrOffersTheShop) {
    const SpawnCase& c = GetParam();
    const std::string n = std::to_string(c.car);
    const std::string clone = "LuxeCar" + n + "(Clone)";
    std::string script = "start ToCity\n";
    if (c.owned) script += "give car" + n + " 1\n";
    script += std::string("frames 1\nmove Player ") + kPlayerAt + "\nturn Player 0 " + std::to_string(c.facing) + " 0\nframes 1\n";
    script += "press GarageCanvas/GaragePanel/Car" + n + "\n";
    if (c.owned) {
        script += "expect visible " + clone + "\n";
        // The copy is a car under physics, which starts to settle in the frame it came in; the
        // template stands where the garage put it and made the copy.
        script += "expect position LuxeCar" + n + " == " + kCarAt + "\n";
        script += "expect rotation " + clone + " == 0 " + std::to_string(c.facing) + " 0\n";
        script += "expect hidden GarageCanvas/GaragePanel\nexpect hidden GarageCanvas/ShopButton\n";
        script += "expect hidden LuxeCar" + n + "\n";
    } else {
        script += "expect gone " + clone + "\n";
        script += "expect visible GarageCanvas/ShopButton\nexpect visible GarageCanvas/GaragePanel\n";
    }
    script += "expect gone SpecialCar(Clone)\nexpect hidden GarageCanvas/SpecialCarPanel\n";
    EXPECT_SCRIPT_HOLDS(script);
}

// The owned rows go through four quarter turns, one per car. The other rows keep 0, since no car
// is placed.
INSTANTIATE_TEST_SUITE_P(EachCar, CallingUp,
                         ::testing::Values(SpawnCase{"Car1Owned", 1, true, 0}, SpawnCase{"Car2Owned", 2, true, 90},
                                           SpawnCase{"Car3Owned", 3, true, 180}, SpawnCase{"Car4Owned", 4, true, 270},
                                           SpawnCase{"Car1NotOwned", 1, false, 0}, SpawnCase{"Car2NotOwned", 2, false, 0},
                                           SpawnCase{"Car3NotOwned", 3, false, 0}, SpawnCase{"Car4NotOwned", 4, false, 0}),
                         cityline::testing::RowName{});

struct OutOfRangeCase {
    const char* name;
    int index;
};

class OutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

// Every car owned, the special car too: still nothing is spawned, shown or hidden.
TEST_P(OutOfRange, ChangesNothing) {
    std::string script = "start ToCity\ngive car1 1\ngive car2 1\ngive car3 1\ngive car4 1\nframes 1\n";
    // Takes the special car, so index 0 is owned as well and missing ownership cannot explain why
    // nothing appears.
    script += "call SpecialCarBox CarBuy.OandCBox\n";
    // The number after the button's path is the index requested, so row Five asks for car 5
    // through Car1's button.
    script += "press GarageCanvas/GaragePanel/Car1 " + std::to_string(GetParam().index) + "\n";
    // All five cars are checked, so an index clamped or wrapped into 0 to 4 would be noticed.
    for (const char* name : {"SpecialCar", "LuxeCar1", "LuxeCar2", "LuxeCar3", "LuxeCar4"})
        script += std::string("expect gone ") + name + "(Clone)\n";
    script += "expect visible GarageCanvas/GaragePanel\nexpect hidden GarageCanvas/ShopButton\n";
    script += "expect hidden GarageCanvas/SpecialCarPanel\n";
    EXPECT_SCRIPT_HOLDS(script);
}

// 5 and -1 lie just outside the range, the other two at the ends of int. The lowest is written as
// a subtraction because 2147483648 does not fit an int, so negating that literal would give a
// wider type.
INSTANTIATE_TEST_SUITE_P(Indices, OutOfRange,
                         ::testing::Values(OutOfRangeCase{"Five", 5}, OutOfRangeCase{"MinusOne", -1},
                                           OutOfRangeCase{"Lowest", -2147483647 - 1},
                                           OutOfRangeCase{"Highest", 2147483647}),
                         cityline::testing::RowName{});

class CarsCheckTest : public cityline::testing::CityTest {
protected:
    // Counts the scene's root objects with exactly this name; copies of one car share their name,
    // so a lookup by name could not tell one from two.
    int copies(const std::string& name) {
        int found = 0;
        for (const auto* root : world().roots("ToCity"))
            if (root->name() == name) ++found;
        return found;
    }
};

TEST_F(CarsCheckTest, EveryRequestSpawnsANewCopyAndEarlierCopiesStay) {
    startCity();
    game::Money::car2 = 1;
    auto& garage = behaviour<game::CarsCheck>("CarCalls");
    // The player stands on the city's ground, a skin above it.
    const platform::Vec3 first = game().object("Player").position() + platform::Vec3{1, 1, 3};
    garage.CarInstant(2);
    game().frames(1);
    EXPECT_EQ(copies("LuxeCar2(Clone)"), 1);
    game().object("Player").setPosition({10, 1, 10});
    garage.CarInstant(2);
    game().frames(1);
    EXPECT_EQ(copies("LuxeCar2(Clone)"), 2);
    int atFirst = 0;
    int atSecond = 0;
    // Where each was made, but for what the frame's physics let it fall.
    const auto near = [](platform::Vec3 at, platform::Vec3 made) {
        return at.x == made.x && at.z == made.z && at.y <= made.y && at.y > made.y - 0.05f;
    };
    for (const auto* root : world().roots("ToCity")) {
        if (root->name() != "LuxeCar2(Clone)") continue;
        if (near(root->position(), first)) ++atFirst;
        if (near(root->position(), {11, 2, 13})) ++atSecond;
    }
    EXPECT_EQ(atFirst, 1);
    EXPECT_EQ(atSecond, 1);
    EXPECT_EQ(copies("LuxeCar1(Clone)"), 0);
}

}  // namespace
