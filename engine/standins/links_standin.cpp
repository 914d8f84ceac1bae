/*
 * Counts the recorded openings whose text equals the given URL exactly.
 */
#include "engine/standins/links_standin.hpp"

#include <algorithm>

namespace engine {

std::size_t LinksStandin::timesOpened(std::string_view url) const {
    return static_cast<std::size_t>(std::count(opened_.begin(), opened_.end(), url));
}

}  // namespace engine
