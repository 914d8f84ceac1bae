/*
 * Answers each trigger entry, whatever its tag, with a log line and an optional callback.
 */
#include "world/checkpoint.hpp"

namespace game {

void Checkpoint::bind(platform::Binder<Checkpoint>& /*b*/) {}

void Checkpoint::onTriggerEnter(platform::Collider& /*other*/) {
    log().info("Activate");
    // Calling an empty std::function would throw.
    if (CheckpointActivated) CheckpointActivated();
}

}  // namespace game
