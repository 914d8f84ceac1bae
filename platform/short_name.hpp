#pragma once
// An object's name in 16 bytes: up to 15 characters held in place (most names in a scene are
// short: "Coins", "Car 2", "Panel"), a longer one in a heap block of its own.

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class ShortName {
public:
    static constexpr std::size_t kInPlace = 15;

    ShortName() noexcept { bytes_[kInPlace] = 0; }
    explicit ShortName(std::string_view text) : ShortName() { assign(text); }
    ShortName(const ShortName&) = delete;
    ShortName& operator=(const ShortName&) = delete;
    ~ShortName() { freeHeap(); }

    void assign(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("name too long");
        // `text` may be part of this name: it is copied out before the old name goes.
        if (text.size() <= kInPlace) {
            char copy[kInPlace] = {};
            if (!text.empty()) std::memcpy(copy, text.data(), text.size());
            freeHeap();
            std::memcpy(bytes_, copy, text.size());
            bytes_[kInPlace] = static_cast<char>(text.size());
            return;
        }
        char* fresh = new char[text.size()];
        std::memcpy(fresh, text.data(), text.size());
        freeHeap();
        const auto size = static_cast<std::uint32_t>(text.size());
        std::memcpy(bytes_, &fresh, sizeof fresh);
        std::memcpy(bytes_ + sizeof fresh, &size, sizeof size);
        bytes_[kInPlace] = kOnHeap;
    }

    std::string_view view() const noexcept {
        if (!onHeap()) return {bytes_, static_cast<std::size_t>(bytes_[kInPlace])};
        std::uint32_t size = 0;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return {heap(), size};
    }
    operator std::string_view() const noexcept { return view(); }
    std::size_t size() const noexcept { return view().size(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const ShortName& a, std::string_view b) noexcept { return a.view() == b; }

private:
    static constexpr char kOnHeap = -1;

    bool onHeap() const noexcept { return bytes_[kInPlace] == kOnHeap; }
    char* heap() const noexcept {
        char* block = nullptr;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    void freeHeap() noexcept {
        if (!onHeap()) return;
        delete[] heap();
        bytes_[kInPlace] = 0;
    }

    // In place: the characters, then their count in the last byte. On the heap: the block's
    // address, then the length, and kOnHeap in the last byte.
    char bytes_[kInPlace + 1];
};

}  // namespace platform
