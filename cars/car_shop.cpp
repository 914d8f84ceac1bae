/*
 * Turns a selection i into a camera position, price texts and a cost, then sells at that cost.
 * next and Prew move i and call count, which caches the row's prices in carCost and diamondCoast.
 * SelectBtn charges those cached values to the static wallet in Money, stores the new balances and
 * the ownership mark, and leaves through Exit. A refused purchase ends in showNotice instead.
 */
#include "cars/car_shop.hpp"

#include <array>
#include <string>
#include <string_view>

#include "wallet/money.hpp"
#include "wallet/money_kanchox.hpp"

namespace game {
namespace {

// One row of the shop's fixed price table; car k is row k-1.
struct CarRow {
    std::int32_t coins;
    std::int32_t diamonds;
    std::string_view coinText;
    std::string_view diamondText;
    // Points at the car's static mark in Money, so SelectBtn can set it through the row without a
    // branch per car.
    std::int32_t* owned;
    std::string_view key;
};

const std::array<CarRow, 4>& priceTable() {
    static const std::array<CarRow, 4> rows{{
        {0, 0, "Free", "0", &Money::car1, "car1"},
        {45000, 0, "45000", "0", &Money::car2, "car2"},
        {125000, 1, "125000", "1", &Money::car3, "car3"},
        {200000, 25, "200000", "25", &Money::car4, "car4"},
    }};
    return rows;
}

bool selectable(std::int32_t car) { return car >= 1 && car <= 4; }

}  // namespace

void CarShop::bind(platform::Binder<CarShop>& b) {
    b.field("camera", &CarShop::camera)
        .field("moneyText", &CarShop::moneyText)
        .field("diamondText", &CarShop::diamondText)
        .field("i", &CarShop::i)
        .field("youdonthaveenoghmoney", &CarShop::youdonthaveenoghmoney)
        .field("Pos", &CarShop::Pos)
        .op("next", &CarShop::next)
        .op("Prew", &CarShop::Prew)
        .op("SelectBtn", &CarShop::SelectBtn)
        .op("Exit", &CarShop::Exit)
        .op("sxtor", &CarShop::sxtor);
}

void CarShop::onStart() {
    i = 1;
    count();
}

// The wrap tests compare `i` itself (i + 1 > 4 is i >= 4, i - 1 < 1 is i < 2), so a selection at
// either end of the 32-bit range wraps instead of overflowing.
void CarShop::next() {
    if (i >= 4) i = 1;
    else ++i;
    count();
}

void CarShop::Prew() {
    if (i < 2) i = 4;
    else --i;
    count();
}

void CarShop::count() {
    // An i outside 1 to 4 keeps the previous camera position, texts and costs.
    if (selectable(i)) {
        const CarRow& row = priceTable()[static_cast<std::size_t>(i - 1)];
        // Cars count from 1 and Pos from 0, so car 4 uses Pos[3]. With too few stands bound, at
        // throws std::out_of_range before the texts and costs change.
        camera->setPosition(Pos.at(static_cast<std::size_t>(i - 1))->position());
        moneyText->setText(std::string(row.coinText));
        diamondText->setText(std::string(row.diamondText));
        carCost = row.coins;
        diamondCoast = row.diamonds;
    }
    if (Money::money < carCost && Money::diamond < diamondCoast) showNotice();
}

void CarShop::SelectBtn() {
    if (leaving) return;
    // Both balances must cover the price: car 3, at 125000 coins and 1 diamond, is refused to a
    // wallet of 130000 coins and 0 diamonds.
    if (Money::money >= carCost && Money::diamond >= diamondCoast) {
        Money::add(Money::money, -carCost);
        Money::add(Money::diamond, -diamondCoast);
        Money_kanchox::mk->AnimVoski();
        settings().setInt("money", Money::money);
        settings().setInt("diamond", Money::diamond);
        if (selectable(i)) {
            const CarRow& row = priceTable()[static_cast<std::size_t>(i - 1)];
            *row.owned = 1;
            settings().setInt(row.key, 1);
        }
        Exit();
    } else {
        showNotice();
    }
}

void CarShop::Exit() {
    leaving = true;
    scenes().loadScene("ToCity");
}

void CarShop::sxtor() { youdonthaveenoghmoney->setActive(false); }

void CarShop::showNotice() {
    youdonthaveenoghmoney->setActive(true);
    // The string matches the op name that bind gives to sxtor; keep the two the same.
    invoke("sxtor", 1.5f);
}

}  // namespace game
