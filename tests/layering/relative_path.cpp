// A behaviour that reaches an engine header beside its own source, past the include folder: the
// compiler would find it, so the layering check, a step of every game library's build, refuses it.
#include "../../engine/core/log.hpp"
