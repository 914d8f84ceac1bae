// An engine include with a comment inside its directive: the compiler reads it as any other.
#/**/include "../../engine/core/log.hpp"
