#include "engine/scene_file/json_tree.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past the white space before a token. A NUL byte where a token starts ends the text, as it does
// for nlohmann (which reads a C string's terminator so): what follows it is never read.
const char* skipSpace(const char* at, const char* end) {
    while (at != end && isSpace(*at)) ++at;
    return at != end && *at == '\0' ? end : at;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0: no overlong
// forms, no surrogates, nothing beyond U+10FFFF (the table of RFC 3629, as nlohmann checks it).
std::size_t utf8Sequence(const unsigned char* at, const unsigned char* end) {
    const unsigned char lead = at[0];
    auto continues = [&](std::size_t i, unsigned char low, unsigned char high) {
        return static_cast<std::size_t>(end - at) > i && at[i] >= low && at[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return continues(1, 0x80, 0xBF) ? 2 : 0;
    if (lead == 0xE0) return continues(1, 0xA0, 0xBF) && continues(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return continues(1, 0x80, 0xBF) && continues(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xED) return continues(1, 0x80, 0x9F) && continues(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0) return continues(1, 0x90, 0xBF) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) {
        return continues(1, 0x80, 0xBF) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
    }
    if (lead == 0xF4) return continues(1, 0x80, 0x8F) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Four hex digits of a \u escape.
bool hex4(const char* at, const char* end, std::uint32_t& out) {
    if (end - at < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        out = out * 16 + digit;
    }
    return true;
}

char* putUtf8(char* out, std::uint32_t code) {
    auto put = [&](std::uint32_t byte) { *out++ = static_cast<char>(static_cast<unsigned char>(byte)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
    return out;
}

bool literal(const char*& at, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - at) < word.size() || std::memcmp(at, word.data(), word.size()) != 0) return false;
    at += word.size();
    return true;
}

std::string_view keyOf(const JsonNode& key) { return {key.text, key.size}; }

// Byte order of two keys, as std::string orders them; the first bytes decide most pairs.
bool keyBefore(const JsonNode& a, const JsonNode& b) {
    if (a.size != 0 && b.size != 0 && a.text[0] != b.text[0]) {
        return static_cast<unsigned char>(a.text[0]) < static_cast<unsigned char>(b.text[0]);
    }
    return keyOf(a) < keyOf(b);
}

bool sameKey(const JsonNode& a, const JsonNode& b) { return a.size == b.size && std::memcmp(a.text, b.text, a.size) == 0; }

// The bytes a text's fast path reads on: printable ASCII but the quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

}  // namespace

double JsonValue::number() const {
    switch (type()) {
        case JsonType::Integer: return static_cast<double>(node_->integer);
        case JsonType::Unsigned: return static_cast<double>(node_->unsignedInteger);
        case JsonType::Float: return node_->number;
        default: return 0.0;
    }
}

std::int64_t JsonValue::integer() const {
    switch (type()) {
        case JsonType::Integer: return node_->integer;
        case JsonType::Unsigned: return static_cast<std::int64_t>(node_->unsignedInteger);
        case JsonType::Float: return static_cast<std::int64_t>(node_->number);
        default: return 0;
    }
}

std::uint64_t JsonValue::unsignedInteger() const {
    switch (type()) {
        case JsonType::Integer: return static_cast<std::uint64_t>(node_->integer);
        case JsonType::Unsigned: return node_->unsignedInteger;
        case JsonType::Float: return static_cast<std::uint64_t>(node_->number);
        default: return 0;
    }
}

JsonIterator JsonValue::find(std::string_view key) const {
    if (!is_object()) return end();
    const JsonNode* members = this->members();
    std::size_t low = 0, high = node_->size;
    // Members are in key order: a short object is scanned, a long one halved.
    while (high - low > 8) {
        const std::size_t middle = low + (high - low) / 2;
        if (keyOf(members[2 * middle]) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (; low < high; ++low) {
        if (keyOf(members[2 * low]) == key) return {members + 2 * low, tree_, 2};
    }
    return end();
}

std::optional<std::string_view> JsonValue::repeatedKey() const {
    if (!is_object() || !node_->repeatedKey) return std::nullopt;
    return tree_->repeated_.at(node_->first);
}

std::optional<std::string_view> JsonTree::anyRepeatedKey() const { return anyRepeated_; }

bool JsonTree::read(std::string_view text) {
    nodes_.clear();
    stack_.clear();
    open_.clear();
    repeated_.clear();
    anyRepeated_.reset();
    decoded_.reset();  // sized for the text at its first escape
    decodedUsed_ = 0;
    textSize_ = text.size();
    // Indices and sizes are 32-bit: a text that could hold more values than that is not a scene.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    nodes_.reserve(text.size() / 6);  // a scene file holds a value every six bytes or so

    const char* at = text.data();
    const char* const end = at + text.size();
    // nlohmann skips a byte order mark at the start.
    if (at != end && static_cast<unsigned char>(*at) == 0xEF) {
        if (!literal(at, end, "\xEF\xBB\xBF")) return false;
    }

    for (;;) {
        // A value.
        at = skipSpace(at, end);
        if (at == end) return false;
        JsonNode value;
        bool opened = false;
        switch (*at) {
            case '{':
            case '[': {
                if (open_.size() >= maxNesting_) return false;
                const bool object = *at == '{';
                ++at;
                open_.push_back({static_cast<std::uint32_t>(stack_.size()), object});
                at = skipSpace(at, end);
                if (at != end && *at == (object ? '}' : ']')) {
                    ++at;
                    close();
                    break;
                }
                opened = true;
                break;
            }
            case '"':
                ++at;
                if (!readString(at, end, value)) return false;
                stack_.push_back(value);
                break;
            case 't':
            case 'f':
                value.type = JsonType::Boolean;
                value.boolean = *at == 't';
                if (!literal(at, end, value.boolean ? "true" : "false")) return false;
                stack_.push_back(value);
                break;
            case 'n':
                if (!literal(at, end, "null")) return false;
                stack_.push_back(value);
                break;
            default:
                if (!readNumber(at, end, value)) return false;
                stack_.push_back(value);
                break;
        }
        // After a value: the next member's key, or the ends of the containers it closes.
        bool wantKey = opened && open_.back().object;
        if (!opened) {
            for (;;) {
                at = skipSpace(at, end);
                if (open_.empty()) {
                    if (at != end) return false;
                    root_ = stack_.back();
                    return true;
                }
                if (at == end) return false;
                const bool object = open_.back().object;
                if (*at == ',') {
                    ++at;
                    wantKey = object;
                    break;
                }
                if (*at != (object ? '}' : ']')) return false;
                ++at;
                close();
            }
        }
        if (wantKey) {
            at = skipSpace(at, end);
            if (at == end || *at != '"') return false;
            ++at;
            JsonNode key;
            if (!readString(at, end, key)) return false;
            stack_.push_back(key);
            at = skipSpace(at, end);
            if (at == end || *at != ':') return false;
            ++at;
        }
    }
}

bool JsonTree::readString(const char*& at, const char* end, JsonNode& out) {
    const char* const start = at;
    out.type = JsonType::String;
    // The common text: no escape, read in place.
    for (;;) {
        while (at != end && kPlain.plain[static_cast<unsigned char>(*at)]) ++at;
        if (at == end) return false;
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            out.text = start;
            out.size = static_cast<std::uint32_t>(at - start);
            ++at;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x20) return false;
        const std::size_t length = utf8Sequence(reinterpret_cast<const unsigned char*>(at), reinterpret_cast<const unsigned char*>(end));
        if (length == 0) return false;
        at += length;
    }
    // A text with escapes is written decoded into the buffer, never longer than the text read.
    if (!decoded_) decoded_ = std::make_unique<char[]>(textSize_);
    char* const written = decoded_.get() + decodedUsed_;
    const auto plain = static_cast<std::size_t>(at - start);
    std::memcpy(written, start, plain);
    char* out_at = written + plain;
    for (;;) {
        if (at == end) return false;
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"') {
            ++at;
            break;
        }
        if (c < 0x20) return false;
        if (c == '\\') {
            if (end - at < 2) return false;
            const char escape = at[1];
            at += 2;
            switch (escape) {
                case '"': *out_at++ = '"'; break;
                case '\\': *out_at++ = '\\'; break;
                case '/': *out_at++ = '/'; break;
                case 'b': *out_at++ = '\b'; break;
                case 'f': *out_at++ = '\f'; break;
                case 'n': *out_at++ = '\n'; break;
                case 'r': *out_at++ = '\r'; break;
                case 't': *out_at++ = '\t'; break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!hex4(at, end, code)) return false;
                    at += 4;
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end - at < 2 || at[0] != '\\' || at[1] != 'u' || !hex4(at + 2, end, low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        at += 6;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    out_at = putUtf8(out_at, code);
                    break;
                }
                default: return false;
            }
        } else if (c < 0x80) {
            *out_at++ = static_cast<char>(c);
            ++at;
        } else {
            const std::size_t length = utf8Sequence(reinterpret_cast<const unsigned char*>(at), reinterpret_cast<const unsigned char*>(end));
            if (length == 0) return false;
            std::memcpy(out_at, at, length);
            out_at += length;
            at += length;
        }
    }
    out.text = written;
    out.size = static_cast<std::uint32_t>(out_at - written);
    decodedUsed_ += out.size;
    return true;
}

// A number as nlohmann reads one: a whole number without sign is unsigned if it fits 64 bits, one
// with a sign signed if it fits; any other is a double, refused beyond double range.
bool JsonTree::readNumber(const char*& at, const char* end, JsonNode& out) {
    const char* const start = at;
    const bool negative = *at == '-';
    if (negative) ++at;
    if (at == end || !isDigit(*at)) return false;
    if (*at == '0') {
        ++at;
    } else {
        while (at != end && isDigit(*at)) ++at;
    }
    bool whole = true;
    if (at != end && *at == '.') {
        ++at;
        if (at == end || !isDigit(*at)) return false;
        while (at != end && isDigit(*at)) ++at;
        whole = false;
    }
    if (at != end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at != end && (*at == '+' || *at == '-')) ++at;
        if (at == end || !isDigit(*at)) return false;
        while (at != end && isDigit(*at)) ++at;
        whole = false;
    }
    if (whole) {
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (const char* d = start + (negative ? 1 : 0); d != at; ++d) {
            const auto digit = static_cast<std::uint64_t>(*d - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                fits = false;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
        if (fits && !negative) {
            out.type = JsonType::Unsigned;
            out.unsignedInteger = magnitude;
            return true;
        }
        if (fits && magnitude <= kMostNegative) {
            out.type = JsonType::Integer;
            out.integer = magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
            return true;
        }
    }
    double value = 0.0;
    const auto [stop, failure] = std::from_chars(start, at, value);
    if (failure == std::errc::result_out_of_range) {
        // from_chars says nothing of the value then: a number too small for a double reads as
        // strtod reads it (zero or a subnormal), and one too large is refused.
        const std::string copy(start, at);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (failure != std::errc() || stop != at) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    out.type = JsonType::Float;
    out.number = value;
    return true;
}

void JsonTree::close() {
    const Open open = open_.back();
    open_.pop_back();
    JsonNode container;
    container.first = static_cast<std::uint32_t>(nodes_.size());
    if (open.object) {
        container.type = JsonType::Object;
        closeObject(open, container);
    } else {
        container.type = JsonType::Array;
        container.size = static_cast<std::uint32_t>(stack_.size() - open.start);
        nodes_.insert(nodes_.end(), stack_.begin() + open.start, stack_.end());
    }
    stack_.resize(open.start);
    stack_.push_back(container);
}

// Moves an object's members from the stack to the array in key order; of a key given twice the
// last value stays, as nlohmann's builder leaves it, and the key repeated first is noted.
void JsonTree::closeObject(const Open& open, JsonNode& container) {
    const JsonNode* members = stack_.data() + open.start;
    const auto count = static_cast<std::uint32_t>((stack_.size() - open.start) / 2);
    auto keyAt = [&](std::uint32_t member) { return keyOf(members[2 * member]); };
    auto before = [&](std::uint32_t a, std::uint32_t b) { return keyBefore(members[2 * a], members[2 * b]); };
    order_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) order_[i] = i;
    // Stable, so that members of one key stay in file order.
    if (count <= 16) {
        for (std::uint32_t i = 1; i < count; ++i) {
            const std::uint32_t moving = order_[i];
            std::uint32_t j = i;
            for (; j > 0 && before(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
            order_[j] = moving;
        }
    } else {
        std::stable_sort(order_.begin(), order_.end(), before);
    }
    std::uint32_t kept = 0;
    std::uint32_t firstRepeat = count;  // the file position of the first repetition
    std::string_view repeatedKey;
    for (std::uint32_t i = 0; i < count;) {
        std::uint32_t last = i;
        while (last + 1 < count && sameKey(members[2 * order_[last + 1]], members[2 * order_[i]])) ++last;
        if (last > i && order_[i + 1] < firstRepeat) {
            firstRepeat = order_[i + 1];
            repeatedKey = keyAt(order_[i]);
        }
        nodes_.push_back(members[2 * order_[i]]);
        nodes_.push_back(members[2 * order_[last] + 1]);
        ++kept;
        i = last + 1;
    }
    container.size = kept;
    if (firstRepeat < count) {
        container.repeatedKey = true;
        repeated_.emplace(container.first, repeatedKey);
        if (!anyRepeated_) anyRepeated_ = repeatedKey;
    }
}

}  // namespace engine
