// A behaviour that reaches an engine header beside its own source, past the include folder: the
// compiler finds it, and the name the engine's code declares is poisoned for game code.
#include "../../engine/core/log.hpp"
