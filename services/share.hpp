#pragma once
// The share link: a button runs ShareTo, which at the end of that frame hands a plain-text send
// intent with the game's store link and title to the activity hosting the game, so the phone
// offers the apps that can send it. Nothing is shared inside the engine's editor.

#include "platform/binder.hpp"
#include "platform/routine.hpp"

namespace game {

class Share : public platform::Behaviour {
    bool isProcessing = false;

public:
    static void bind(platform::Binder<Share>& b);

    void ShareTo();
    platform::Routine ShareScreenshot();
};

}  // namespace game
