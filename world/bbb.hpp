#pragma once
// Casts a ray from the screen point of each new first touch through the main camera and looks at
// what it hit; nothing comes of it.

#include "platform/binder.hpp"

namespace game {

class bbb : public platform::Behaviour {
public:
    static void bind(platform::Binder<bbb>& b);

    void onFrame() override;
};

}  // namespace game
