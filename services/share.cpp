/*
 * Builds an Android send intent through the bridge and starts it from the player's activity.
 * ShareTo just starts the routine and returns; the routine waits for the end of the frame, does
 * the Android work when outside the editor, and keeps isProcessing true from its first step to its
 * last.
 */
#include "services/share.hpp"

#include <memory>
#include <string>

#include "game/config.hpp"
#include "platform/android.hpp"

namespace game {

// isProcessing is state, not a designer value; it is bound so that scenarios and tools can read it.
void Share::bind(platform::Binder<Share>& b) {
    b.field("isProcessing", &Share::isProcessing)
        .op("ShareTo", &Share::ShareTo)
        .op("ShareScreenshot", &Share::ShareScreenshot);
}

void Share::ShareTo() { startRoutine(ShareScreenshot()); }

platform::Routine Share::ShareScreenshot() {
    isProcessing = true;
    co_await platform::endOfFrame();
    if (!runtime().app().inEditor()) {
        platform::AndroidBridge& android = runtime().android();
        const std::shared_ptr<platform::AndroidClass> intentClass = android.findClass("android.content.Intent");
        const std::shared_ptr<platform::AndroidObject> intent = intentClass->newObject();
        // The action and the extras' keys are read by field name from the Intent class's own
        // constants, so their string values are not copied here.
        intent->call("setAction", {intentClass->staticText("ACTION_SEND")});
        intent->call("putExtra", {intentClass->staticText("EXTRA_TEXT"), std::string(kStoreLink)});
        intent->call("putExtra", {intentClass->staticText("EXTRA_SUBJECT"), std::string(kTitle)});
        // Android matches apps against this type, so it has to describe the text put in the
        // extras.
        intent->call("setType", {std::string("text/plain")});
        const std::shared_ptr<platform::AndroidObject> activity =
            android.findClass(platform::androidPlayerClass)->staticObject(platform::androidPlayerActivityField);
        activity->call("startActivity", {intent});
    }
    isProcessing = false;
}

}  // namespace game
