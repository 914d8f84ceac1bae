#pragma once
// The pause menu of the playing scenes: its button freezes and mutes the game behind the pause
// panel; the panel continues, reloads a scene by name, or opens the store pages. A scene holding it
// starts at time scale 1 and volume 1.

#include <string>

#include "platform/binder.hpp"

namespace game {

class pause : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> PausePanel;

    static void bind(platform::Binder<pause>& b);

    void onStart() override;

    void pausee();
    void cont();
    void LevelName(std::string NameForReload);
    void Rate();
    void MoreGames();
    void facebook();
    void RewardAd();

private:
    void resume();
};

}  // namespace game
