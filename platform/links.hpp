#pragma once
// Outward links: a web page or a store page opened in the system browser or the store app. The
// game leaves the app's screen for it; nothing comes back.

#include <string_view>

namespace platform {

class Links {
public:
    virtual ~Links() = default;
    virtual void openUrl(std::string_view url) = 0;
};

}  // namespace platform
