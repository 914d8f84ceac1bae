#pragma once
// A mission zone: entering it offers its mission on the mission panel; the mission shows the gate
// course and counts the gates passed; the last gate opens the finish panel, whose button pays the
// zone's coin reward.

#include <cstdint>
#include <string>

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/physics.hpp"

namespace game {

class UI : public platform::Behaviour {
public:
    static inline platform::Ref<UI> ui;
    platform::Ref<platform::SceneObject> MissionPanel;
    platform::Ref<platform::SceneObject> mission;
    platform::Ref<platform::SceneObject> Position;
    std::int32_t MoneyText = 0;
    platform::Ref<platform::TextLabel> Finish_Money_Text;
    platform::Ref<platform::TextLabel> Gate_Text;
    std::int32_t gateIndex = 0;
    std::int32_t Finish_gateIndex = 0;
    platform::Ref<platform::SceneObject> FinishPanel;
    platform::Ref<platform::Button> PlayBtn;
    platform::Ref<platform::Button> Finish_Btn;

    static void bind(platform::Binder<UI>& b);
    static void resetStatics() { ui.reset(); }

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

    void missionStart();
    void Hashvark();
    void Finish();
    void FinishBtn();
    void Exit();
    void BonusCall();

private:
    void smmm();
    std::string counterText() const;
};

// Takes no part in missions; kept for the scenes that carry it.
class MissionManager : public platform::Behaviour {
public:
    static inline platform::Ref<MissionManager> mm;
    platform::Ref<platform::SceneObject> MissionPanel;

    static void bind(platform::Binder<MissionManager>& b);
    static void resetStatics() { mm.reset(); }

    void Sellect();
};

}  // namespace game
