// An engine include split by a line splice, which joins it again before the directive is read.
#include "../../eng\
ine/core/log.hpp"
