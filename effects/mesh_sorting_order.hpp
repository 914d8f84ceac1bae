#pragma once
// Gives its object's renderer a fixed sorting order when the object wakes and each time it is shown.

#include <cstdint>

#include "platform/binder.hpp"

namespace game {

class MeshSortingOrder : public platform::Behaviour {
public:
    std::int32_t MeshOrder = 1000;

    static void bind(platform::Binder<MeshSortingOrder>& b);

    void onWake() override { apply(); }
    void onEnable() override { apply(); }

private:
    void apply();
};

}  // namespace game
