/*
 * Pages an index through a list of items and hands the selected item or its price to the scene's
 * handlers. Next and Previous move the shared index, and Confirm and Buy check it again because it
 * is bound state that can be set from outside.
 */
#include "engine/kits/item_selector.hpp"

#include <string>

namespace engine {

void ItemSelector::bind(platform::Binder<ItemSelector>& b) {
    b.field("items", &ItemSelector::items)
        .field("prices", &ItemSelector::prices)
        .field("onSelect", &ItemSelector::onSelect)
        .field("onPurchase", &ItemSelector::onPurchase)
        .field("onReset", &ItemSelector::onReset)
        .field("selected", &ItemSelector::selected)
        .op("Next", &ItemSelector::Next)
        .op("Previous", &ItemSelector::Previous)
        .op("Confirm", &ItemSelector::Confirm)
        .op("Buy", &ItemSelector::Buy)
        .op("Reset", &ItemSelector::Reset);
}

void ItemSelector::Next() {
    if (items.empty()) return;
    // A negative or too large index goes to 0; with 3 items, 2 wraps to 0.
    selected = static_cast<std::size_t>(selected) + 1 >= items.size() || selected < 0 ? 0 : selected + 1;
}

void ItemSelector::Previous() {
    if (items.empty()) return;
    // With 3 items, 0, 3 and 7 lead to 2.
    selected = selected <= 0 || static_cast<std::size_t>(selected) > items.size() ? static_cast<std::int32_t>(items.size()) - 1 : selected - 1;
}

void ItemSelector::Confirm() {
    if (selected < 0 || static_cast<std::size_t>(selected) >= items.size()) return;
    // The handlers get a pointer to this local value, which ends with the call.
    const platform::FieldValue pick{platform::AnyRef::to(items[static_cast<std::size_t>(selected)].getIfAlive())};
    runtime().runHandlers(onSelect.handlers, &gameObject(), "ItemSelector.onSelect", &pick);
}

void ItemSelector::Buy() {
    // The check is against prices, not items: with 3 items and 2 prices, index 2 buys nothing.
    if (selected < 0 || static_cast<std::size_t>(selected) >= prices.size()) return;
    const platform::FieldValue price{prices[static_cast<std::size_t>(selected)]};
    runtime().runHandlers(onPurchase.handlers, &gameObject(), "ItemSelector.onPurchase", &price);
}

void ItemSelector::Reset() { runtime().runHandlers(onReset.handlers, &gameObject(), "ItemSelector.onReset", nullptr); }

}  // namespace engine
