#pragma once
// A prop's placeholder: it carries no settings and does nothing.

#include "platform/binder.hpp"

namespace game {

class DynamicLightsActivator : public platform::Behaviour {
public:
    static void bind(platform::Binder<DynamicLightsActivator>& b);
};

}  // namespace game
