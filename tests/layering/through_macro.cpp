// An engine include through a macro: the path is made by the preprocessor, not spelt out.
#define CITYLINE_PROBE_HEADER "../../engine/core/log.hpp"
#include CITYLINE_PROBE_HEADER
