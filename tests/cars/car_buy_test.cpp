// The special car's box on the shipped city: the buy panel follows the player until the car is
// taken, the mark is kept across runs, and the garage's button 0 calls the car up only after.

#include <string>

#include "support/shipped_script.hpp"

namespace {

struct BoxCase {
    const char* name;
    bool taken;  // the car taken in an earlier run
    const char* tag;
    bool panelInside;  // the buy panel once the walker is in the box
};

class SpecialCarBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(SpecialCarBox, OffersTheCarToThePlayerUntilItIsTaken) {
    const BoxCase& c = GetParam();
    std::string script = "start ToCity\nframes 1\n";
    if (c.taken) script += "call SpecialCarBox CarBuy.OandCBox\nframes 1\nkill\nstart ToCity\nframes 1\n";
    const std::string mark = c.taken ? "1" : "0";
    script += "expect field SpecialCarBox CarBuy.FerBuy == " + mark + "\n";
    script += std::string(c.taken ? "expect visible" : "expect hidden") + " SpecialCarBox/FerrariBox\n";
    script += std::string(c.taken ? "expect hidden" : "expect visible") + " SpecialCarBox/BuyBox\n";
    script += std::string("tag Player ") + c.tag + "\nenter Player SpecialCarBox\nframes 2\n";
    script += std::string(c.panelInside ? "expect visible" : "expect hidden") + " GarageCanvas/SpecialCarPanel\n";
    script += "leave Player SpecialCarBox\nframes 2\nexpect hidden GarageCanvas/SpecialCarPanel\n";
    // Button 0 of the garage: the car beside the player once taken, else the buy panel.
    script += "press GarageCanvas/GaragePanel/Car1\nexpect visible GarageCanvas/ShopButton\n";
    script += "press GarageCanvas/GaragePanel/Car0\nexpect hidden GarageCanvas/ShopButton\n";
    if (c.taken) {
        script += "expect visible SpecialCar(Clone)\nexpect hidden GarageCanvas/GaragePanel\n";
        script += "expect hidden GarageCanvas/SpecialCarPanel\nexpect hidden SpecialCarBox/BuyBox\n";
    } else {
        script += "expect gone SpecialCar(Clone)\nexpect visible GarageCanvas/GaragePanel\n";
        script += "expect visible GarageCanvas/SpecialCarPanel\n";
    }
    EXPECT_SCRIPT_HOLDS(script);
}

INSTANTIATE_TEST_SUITE_P(States, SpecialCarBox,
                         ::testing::Values(BoxCase{"NotTakenPlayer", false, "Player", true},
                                           BoxCase{"NotTakenOtherTag", false, "Vehicle", false},
                                           BoxCase{"TakenPlayer", true, "Player", false},
                                           BoxCase{"TakenOtherTag", true, "Vehicle", false}),
                         cityline::testing::RowName{});

}  // namespace
