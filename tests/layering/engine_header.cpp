// A behaviour that includes an engine header by its path: the game's include folder has no engine/.
#include "engine/core/log.hpp"
