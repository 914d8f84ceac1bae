#pragma once
// An on-screen countdown of 50 seconds in whole seconds, started by a button or an event bound to
// `bt`. It shows the remaining seconds while it runs and hides itself when the time is up.

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class Timer : public platform::Behaviour {
public:
    static inline platform::Ref<Timer> tim;
    platform::Ref<platform::SceneObject> forText;
    platform::Ref<platform::TextLabel> text;
    float time = 0.0f;
    bool b = false;

    static void bind(platform::Binder<Timer>& binder);
    static void resetStatics() { tim.reset(); }

    void onStart() override;
    void onFrame() override;

    void bt();
};

}  // namespace game
