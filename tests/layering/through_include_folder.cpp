// A behaviour that climbs out of the game's include folder to an engine header: it names nothing,
// because that folder holds copies of the platform's and the game's headers, not links.
#include "platform/../engine/core/log.hpp"
