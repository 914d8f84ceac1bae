#include "engine/scene_file/json_tree.hpp"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonTree::Parser {
    // A text nested deeper than the tree allows is refused by simdjson, then by nlohmann, which
    // is told the same limit.
    explicit Parser(std::size_t nesting)
        : maxNesting(nesting), ready(dom.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, nesting) == simdjson::SUCCESS) {}
    std::size_t maxNesting;
    simdjson::dom::parser dom;
    bool ready;  // its depth limit set (else it parses nothing)
};

namespace {

// Each thread keeps the parser (and so its buffers) of the last tree it read a text of modest size
// with, so that one scene load after another reuses memory already mapped instead of faulting in
// fresh pages for every load; a parser grown for a larger text is let go.
constexpr std::size_t kLargestKeptCapacity = std::size_t{8} << 20;
thread_local std::unique_ptr<JsonTree::Parser> keptParser;

constexpr std::uint64_t kNullWord = std::uint64_t{'n'} << 56;
const JsonTape kNoTape{&kNullWord, nullptr};

// An object of at most this many members is checked for a repeated key pair by pair.
constexpr std::size_t kPairwiseMembers = 16;

// The text with every whole number that fits no 64-bit integer given a fraction (".0"): the same
// number, which nlohmann reads as a double and simdjson then reads too. Only for a text nlohmann
// accepts, whose numbers are all well formed.
std::string withBigIntegersAsFloats(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out += c;
            ++i;
            continue;
        }
        const std::size_t start = i;
        bool whole = true;
        while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' || text[i] == 'E' ||
                                   (text[i] >= '0' && text[i] <= '9'))) {
            whole &= text[i] == '-' || (text[i] >= '0' && text[i] <= '9');
            ++i;
        }
        const std::string_view number = text.substr(start, i - start);
        out.append(number);
        if (!whole) continue;
        std::int64_t signedValue = 0;
        std::uint64_t unsignedValue = 0;
        const char* const first = number.data();
        const char* const past = first + number.size();
        const bool fits = number.front() == '-' ? std::from_chars(first, past, signedValue).ec == std::errc()
                                                : std::from_chars(first, past, unsignedValue).ec == std::errc();
        if (!fits) out += ".0";
    }
    return out;
}

}  // namespace

double JsonValue::number() const {
    switch (type()) {
        case JsonType::Integer: return static_cast<double>(integer());
        case JsonType::Unsigned: return static_cast<double>(unsignedInteger());
        case JsonType::Float: {
            double value = 0.0;
            std::memcpy(&value, &word_[1], sizeof value);
            return value;
        }
        default: return 0.0;
    }
}

std::int64_t JsonValue::integer() const {
    switch (tag()) {
        case 'l':
        case 'u': {
            std::int64_t value = 0;
            std::memcpy(&value, &word_[1], sizeof value);
            return value;
        }
        case 'd': return static_cast<std::int64_t>(number());
        default: return 0;
    }
}

std::uint64_t JsonValue::unsignedInteger() const {
    switch (tag()) {
        case 'l':
        case 'u': return word_[1];
        case 'd': return static_cast<std::uint64_t>(number());
        default: return 0;
    }
}

std::size_t JsonValue::size() const {
    if (!is_array() && !is_object()) return 0;
    static_assert(kCountMask == simdjson::internal::JSON_COUNT_MASK);
    const std::size_t count = storedCount();
    if (count < kCountMask) return count;
    // Too many for the start word to hold: counted.
    std::size_t counted = 0;
    for (auto it = begin(), stop = end(); it != stop; ++it) ++counted;
    return counted;
}

JsonValue JsonValue::operator[](std::size_t index) const {
    static constexpr std::uint64_t null = kNullWord;
    if (!is_array()) return {&null, tape_};
    auto it = begin();
    const auto stop = end();
    for (; index > 0 && it != stop; --index) ++it;
    return it == stop ? JsonValue(&null, tape_) : *it;
}

JsonIterator JsonValue::find(std::string_view key) const {
    const JsonIterator stop = end();
    if (!is_object()) return stop;
    JsonIterator found = stop;
    for (auto it = begin(); it != stop; ++it) {
        const std::string_view candidate = it.key();
        if (candidate.size() == key.size() && (key.empty() || (candidate[0] == key[0] && candidate == key))) found = it;
    }
    return found;
}

std::optional<std::string_view> JsonValue::repeatedKey() const {
    if (!is_object()) return std::nullopt;
    std::string_view keys[kPairwiseMembers];
    std::size_t count = 0;
    for (auto it = begin(), stop = end(); it != stop; ++it) {
        const std::string_view key = it.key();
        if (count == kPairwiseMembers) {
            count = kPairwiseMembers + 1;
            break;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (keys[k].size() == key.size() && (key.empty() || (keys[k][0] == key[0] && keys[k] == key))) return key;
        }
        keys[count++] = key;
    }
    if (count <= kPairwiseMembers) return std::nullopt;
    // A large object: its keys in order, each with its place in the file; of the keys that follow
    // an equal one, the one first in the file.
    std::vector<std::pair<std::string_view, std::size_t>> sorted;
    for (auto it = begin(), stop = end(); it != stop; ++it) sorted.emplace_back(it.key(), sorted.size());
    std::sort(sorted.begin(), sorted.end());
    std::size_t first = sorted.size();
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].first == sorted[i - 1].first) first = std::min(first, sorted[i].second);
    }
    if (first == sorted.size()) return std::nullopt;
    for (const auto& [key, at] : sorted) {
        if (at == first) return key;
    }
    return std::nullopt;
}

JsonTree::JsonTree(std::size_t maxNesting) : maxNesting_(maxNesting), parser_(std::move(keptParser)), tape_(kNoTape) {
    if (!parser_ || parser_->maxNesting != maxNesting_) parser_ = std::make_unique<Parser>(maxNesting_);
}

JsonTree::~JsonTree() {
    if (parser_->dom.capacity() <= kLargestKeptCapacity) keptParser = std::move(parser_);
}

JsonValue JsonTree::root() const { return {tape_.words == kNoTape.words ? tape_.words : tape_.words + 1, &tape_}; }

bool JsonTree::read(std::string_view text) {
    tape_ = kNoTape;
    // Indices are 32-bit: a text that could hold more values than that is not a scene.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    // nlohmann skips a byte order mark at the start; simdjson does not know one.
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    // simdjson refuses a NUL byte wherever it is (in a text, unescaped; anywhere else, as no JSON).
    if (parse(body)) return true;
    // nlohmann ends the text at a NUL byte and reads no further; a scene file holds none.
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return false;
    // What simdjson refused and nlohmann reads is a text with integers beyond 64 bits (or one
    // nested too deep, which simdjson refuses again).
    if (!nlohmann::json::accept(text)) return false;
    return parse(withBigIntegersAsFloats(body));
}

bool JsonTree::parse(std::string_view text) {
    if (!parser_->ready) return false;
    simdjson::dom::element root;
    // simdjson copies the text into a buffer of its own, padded for the reads it makes ahead.
    if (parser_->dom.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return false;
    const simdjson::dom::document& document = parser_->dom.doc;
    tape_ = {document.tape.get(), document.string_buf.get()};
    return true;
}

}  // namespace engine
