#pragma once
// The car shop: pages through the four shop cars, moving the shop camera to each car's stand and
// showing its fixed prices; buys the selected car from the wallet and returns to the city, or
// shows for 1.5 seconds a notice that the wallet is short.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/list.hpp"
#include "platform/components.hpp"

namespace game {

class CarShop : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> camera;
    platform::Ref<platform::TextLabel> moneyText;
    platform::Ref<platform::TextLabel> diamondText;
    std::int32_t i = 0;
    platform::Ref<platform::SceneObject> youdonthaveenoghmoney;

    static void bind(platform::Binder<CarShop>& b);

    void onStart() override;

    void next();
    void Prew();
    void SelectBtn();
    void Exit();
    void sxtor();

private:
    void count();
    void showNotice();

    std::int32_t carCost = 0;
    std::int32_t diamondCoast = 0;
    platform::List<platform::Ref<platform::SceneObject>> Pos;
    // Set once this visit has asked for the city: the load waits for the end of the frame, and a
    // second purchase press before it would charge and pulse again.
    bool leaving = false;
};

}  // namespace game
