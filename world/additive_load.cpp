#include "world/additive_load.hpp"

namespace game {

void AdditiveLoad::bind(platform::Binder<AdditiveLoad>& b) {
    b.field("OpenScene", &AdditiveLoad::OpenScene)
        .field("loaded", &AdditiveLoad::loaded)
        .field("scenesToUnload", &AdditiveLoad::scenesToUnload);
}

void AdditiveLoad::onStart() { loaded = false; }

// The exit hooks run in the fixed step, before this hook, so an exit's unload is asked for in the
// frame of the exit.
void AdditiveLoad::onFrame() {
    if (scenesToUnload.empty()) return;
    for (const std::string& scene : scenesToUnload) scenes().unloadSceneAdditive(scene);
    scenesToUnload.clear();
}

void AdditiveLoad::onTriggerEnter(platform::Collider& other) {
    if (other.gameObject().compareTag("Character") && !loaded) {
        loaded = true;
        scenes().loadSceneAdditive(OpenScene);
    }
}

// Any exit of a "Character" object unloads the piece, whether or not its entry asked for the load.
void AdditiveLoad::onTriggerExit(platform::Collider& other) {
    if (other.gameObject().compareTag("Character")) {
        loaded = false;
        scenesToUnload.push_back(OpenScene);
    }
}

}  // namespace game
