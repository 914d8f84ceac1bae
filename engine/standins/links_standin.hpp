#pragma once
// The headless engine's outward links: nothing leaves the process; each URL the game opens is
// recorded, in order, for tests and scenarios to read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/links.hpp"

namespace engine {

class LinksStandin final : public platform::Links {
public:
    void openUrl(std::string_view url) override { opened_.emplace_back(url); }

    // Every URL opened in this run, in order, repeats included.
    const std::vector<std::string>& opened() const { return opened_; }
    std::size_t timesOpened(std::string_view url) const;

private:
    std::vector<std::string> opened_;
};

}  // namespace engine
