#pragma once
// The headless item selector of a menu: a carousel over a list of template items with their prices.
// The player pages through it (Next, Previous, wrapping at both ends), confirms a pick (the scene's
// `onSelect` handlers receive the selected template), buys the selected item (`onPurchase` receives
// its price) or asks for the purchases back (`onReset`).

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/list.hpp"

namespace engine {

class ItemSelector : public platform::Behaviour {
public:
    platform::List<platform::Ref<platform::SceneObject>> items;
    platform::List<std::int32_t> prices;
    platform::SceneEvent onSelect;
    platform::SceneEvent onPurchase;
    platform::SceneEvent onReset;
    // State, bound so that scenarios read it.
    std::int32_t selected = 0;

    static void bind(platform::Binder<ItemSelector>& b);

    void Next();
    void Previous();
    void Confirm();
    void Buy();
    void Reset();
};

}  // namespace engine
