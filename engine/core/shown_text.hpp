#pragma once
// Text from outside (a file's name, a scene's name, broken bytes of a file) as a message shows it:
// each byte that could break the message's line, or the terminal it is written to, as \xNN.

#include <string>
#include <string_view>

namespace engine {

// Control bytes (and DEL) as \xNN; with `asciiOnly`, every byte outside printable ASCII too.
inline std::string withoutControlBytes(std::string_view text, bool asciiOnly = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && (!asciiOnly || byte < 0x7F)) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace engine
