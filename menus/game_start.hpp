#pragma once
// The opening cutscene: the character runs, the game stops until the help button is pressed, the
// character turns and walks, the view changes, a panel animates, the character is placed at the
// start of play with the play state machine, and an alert is shown. Delayed calls on scaled game
// time drive it, at the time scales 0.8, 0 and 1 the sequence sets itself.

#include <memory>

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/math.hpp"

namespace game {

class GameStart : public platform::Behaviour {
public:
    std::shared_ptr<const platform::AnimatorController> General;
    platform::Ref<platform::Animator> anim;
    platform::Ref<platform::Animator> Panel;
    platform::Ref<platform::SceneObject> C1;
    platform::Ref<platform::SceneObject> C2;
    platform::Ref<platform::SceneObject> HelpButton;
    platform::Ref<platform::SceneObject> Person;
    platform::Ref<platform::SceneObject> Alert;

    // The time scale of the run before the stop, and the sequence's steps in scaled seconds.
    static constexpr float kOpeningScale = 0.8f;
    static constexpr float kRunAt = 5.5f;
    static constexpr float kStopAt = 11.0f;
    static constexpr float kPanelAt = 25.0f;
    static constexpr float kSecondActionAt = 25.5f;
    static constexpr float kHelpAfterPress = 4.0f;
    static constexpr float kAnimSwitchAfter = 3.0f;
    // The turn at the press, about the character's own vertical axis, and where play begins.
    static constexpr float kTurnDegrees = -15.0f;
    static constexpr platform::Vec3 kPlayStart{161.86f, 50.3f, 668.25f};

    static void bind(platform::Binder<GameStart>& b);

    void onStart() override;

    void RUNoN();
    void WillHelp();
    void Help();
    void WalkOn();
    void prkel();
    void vtbb();
    void SecondAction();
    void AnimSwitch();
};

}  // namespace game
