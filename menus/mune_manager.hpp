#pragma once
// The main menu's buttons: play the city or the bonus level, open and close the alert and settings
// panels, and open the game's outward links.

#include "platform/binder.hpp"

namespace game {

class MuneManager : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> AllertPanel;
    platform::Ref<platform::SceneObject> Settings;
    platform::Ref<platform::SceneObject> CloseREWbutton;

    static void bind(platform::Binder<MuneManager>& b);

    void onStart() override;

    void Play();
    void Bonus();
    void Rate();
    void MoreGames();
    void Privacypolicy();
    void Facebook();
    void Instagram();
    void AllertOn();
    void AllertOff();
    void OpenSetting();
    void CloseSetting();
};

}  // namespace game
