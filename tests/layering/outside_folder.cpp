// A behaviour that reads a header of the tree outside the game's folders: the build's record of
// what each file read refuses it.
#include "outside_game.hpp"

[[maybe_unused]] static int probeOutside() { return kOutsideTheGame; }
