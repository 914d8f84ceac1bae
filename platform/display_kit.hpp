#pragma once
// The object-display kit, as the game drives it: options displays, which the game can clean up, and
// the display of a selected object, which it only finds.

#include "platform/behaviour.hpp"

namespace platform {

class OptionsDisplay : public Behaviour {
public:
    // Rearranges the display's own hierarchy (its groups of pivots, meshes and colliders).
    virtual void CleanUp() = 0;
};

class SelectedObjectDisplay : public Behaviour {};

}  // namespace platform
