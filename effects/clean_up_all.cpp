/*
 * Finds the displays afresh on each run and resolves each handle just before its CleanUp call, so
 * one destroyed earlier in the pass is skipped.
 */
#include "effects/clean_up_all.hpp"

#include "platform/display_kit.hpp"

namespace game {

void CleanUpAll::bind(platform::Binder<CleanUpAll>& b) { b.op("CleanupScene", &CleanUpAll::CleanupScene); }

void CleanUpAll::CleanupScene() {
    for (const auto& display : platform::findAll<platform::OptionsDisplay>(runtime())) {
        if (platform::OptionsDisplay* live = display.getIfAlive()) live->CleanUp();
    }
}

}  // namespace game
