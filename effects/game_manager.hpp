#pragma once
// The showcase turntable of a menu screen: it shows one item, a copy of the picked template, as its
// first child on the showcase point, centred on the item's visual centre, and turns it about the
// vertical axis through that centre. Beside it, a small purse for item purchases of its own.

#include <cstdint>
#include <string>

#include "platform/binder.hpp"

namespace game {

class GameManager : public platform::Behaviour {
public:
    std::int32_t Level = 0;
    platform::Ref<platform::SceneObject> PosInMainScreen;
    std::int32_t Coins = 0;
    std::int32_t CoinsSpent = 0;
    platform::Ref<platform::SceneObject> ItemSelected;
    bool TurnTable = false;
    float Speed = 10.0f;

    // Positions closer than this (its square) count as the same point.
    static constexpr float kSameSpotSquared = 9.9999994e-11f;

    static void bind(platform::Binder<GameManager>& b);

    void onStart() override;
    void onFrame() override { RotateCurrentItem(); }

    void SelectedCharacter(platform::Ref<platform::SceneObject> Item);
    void Purchase(std::int32_t amount);
    void ResetPurshase();
    void Children(bool state);
    void ChangeToScene(std::string SceneName);

private:
    void RotateCurrentItem();
    // The shown item: the first child that is not on its way out (a pick destroys the old item at
    // the end of the frame, so until then it is still a child).
    platform::SceneObject* shownItem() const;
};

}  // namespace game
