#include "engine/scene_file/json_tree.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

std::string_view keyOf(const JsonNode& key) { return {key.text, key.size}; }

// Byte order of two keys, as std::string orders them; the first bytes decide most pairs.
bool keyBefore(const JsonNode& a, const JsonNode& b) {
    if (a.size != 0 && b.size != 0 && a.text[0] != b.text[0]) {
        return static_cast<unsigned char>(a.text[0]) < static_cast<unsigned char>(b.text[0]);
    }
    return keyOf(a) < keyOf(b);
}

bool sameKey(const JsonNode& a, const JsonNode& b) { return a.size == b.size && std::memcmp(a.text, b.text, a.size) == 0; }

// Whether a key is `text`: most keys of another length or first byte are told apart without a call.
bool keyIs(const JsonNode& key, std::string_view text) {
    return key.size == text.size() && (text.empty() || (key.text[0] == text[0] && std::memcmp(key.text, text.data(), text.size()) == 0));
}

// An object of at most this many members is scanned for a key; a longer one is halved.
constexpr std::size_t kScannedMembers = 8;

}  // namespace

struct JsonTree::Parser {
    simdjson::dom::parser dom;
    std::vector<JsonNode> nodes;  // the array of the last tree read with it, kept for its memory
};

namespace {

// Each thread keeps the parser (and so its buffers) of the last tree it read a text of modest size
// with, so that one scene load after another reuses memory already mapped instead of faulting in
// fresh pages for every load; a parser grown for a larger text is let go.
constexpr std::size_t kLargestKeptCapacity = std::size_t{8} << 20;
thread_local std::unique_ptr<JsonTree::Parser> keptParser;

}  // namespace

// Builds the tree from nlohmann's events, for a text that simdjson refused.
class JsonSaxBuilder {
public:
    explicit JsonSaxBuilder(JsonTree& tree) : tree_(tree) {}

    bool null() { return push(JsonNode()); }
    bool boolean(bool value) {
        JsonNode node;
        node.type = JsonType::Boolean;
        node.boolean = value;
        return push(node);
    }
    bool number_integer(nlohmann::json::number_integer_t value) {
        JsonNode node;
        node.type = JsonType::Integer;
        node.integer = value;
        return push(node);
    }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) {
        JsonNode node;
        node.type = JsonType::Unsigned;
        node.unsignedInteger = value;
        return push(node);
    }
    bool number_float(nlohmann::json::number_float_t value, const std::string&) {
        if (!std::isfinite(value)) return false;
        JsonNode node;
        node.type = JsonType::Float;
        node.number = value;
        return push(node);
    }
    bool string(std::string& value) { return text(value); }
    bool key(std::string& value) { return text(value); }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) { return tree_.open(true); }
    bool end_object() {
        tree_.close();
        return true;
    }
    bool start_array(std::size_t) { return tree_.open(false); }
    bool end_array() {
        tree_.close();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool push(const JsonNode& node) {
        tree_.stack_.push_back(node);
        return true;
    }
    bool text(std::string& value) {
        if (value.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
        const std::string& kept = tree_.texts_.emplace_back(std::move(value));
        JsonNode node;
        node.type = JsonType::String;
        node.text = kept.data();
        node.size = static_cast<std::uint32_t>(kept.size());
        return push(node);
    }

    JsonTree& tree_;
};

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
    const std::size_t count = node_->size;
    if (count <= kScannedMembers) {
        for (std::size_t i = 0; i < count; ++i) {
            if (keyIs(members[2 * i], key)) return {members + 2 * i, tree_, 2};
        }
        return end();
    }
    // Members are in key order: the first whose key is not before `key` is the one, if any is.
    std::size_t first = 0, left = count;
    while (left > 0) {
        const std::size_t half = left / 2;
        if (keyOf(members[2 * (first + half)]) < key) {
            first += half + 1;
            left -= half + 1;
        } else {
            left = half;
        }
    }
    if (first < count && keyOf(members[2 * first]) == key) return {members + 2 * first, tree_, 2};
    return end();
}

std::optional<std::string_view> JsonValue::repeatedKey() const {
    if (!is_object() || !node_->repeatedKey) return std::nullopt;
    return tree_->repeated_.at(node_->first);
}

JsonTree::JsonTree(std::size_t maxNesting) : maxNesting_(maxNesting), parser_(std::move(keptParser)) {
    if (!parser_) parser_ = std::make_unique<Parser>();
    nodes_.swap(parser_->nodes);
}

JsonTree::~JsonTree() {
    if (parser_->dom.capacity() <= kLargestKeptCapacity && nodes_.capacity() * sizeof(JsonNode) <= kLargestKeptCapacity) {
        nodes_.clear();
        nodes_.swap(parser_->nodes);
        keptParser = std::move(parser_);
    }
}

std::optional<std::string_view> JsonTree::anyRepeatedKey() const { return anyRepeated_; }

void JsonTree::clear() {
    root_ = JsonNode();
    nodes_.clear();
    stack_.clear();
    open_.clear();
    texts_.clear();
    repeated_.clear();
    anyRepeated_.reset();
}

bool JsonTree::read(std::string_view text) {
    clear();
    // Indices and sizes are 32-bit: a text that could hold more values than that is not a scene.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    // nlohmann ends the text at a NUL byte and reads no further; a scene file holds none.
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return false;
    // nlohmann skips a byte order mark at the start; simdjson does not know one.
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    simdjson::dom::element root;
    // simdjson copies the text into a buffer of its own, padded for the reads it makes ahead.
    if (parser_->dom.parse(body.data(), body.size(), true).get(root) == simdjson::SUCCESS) return readTape();
    clear();
    return readWithNlohmann(text);
}

// The tape lists the document's values in text order, each container's start and end bracketing
// its members (an object's keys among them). A container's start word says how many members it
// has, so its slots in the array are taken as it opens and each value is written once, straight
// into its slot. Its layout is simdjson's documented one (doc/tape.md): the type in the top byte of
// a 64-bit word, numbers in the word after, texts as an offset into the string buffer, where a
// 32-bit length precedes the bytes; a container's start word holds the index just past its end in
// its low 32 bits and its member count, saturated at 0xFFFFFF, in the 24 bits above.
bool JsonTree::readTape() {
    const simdjson::dom::document& document = parser_->dom.doc;
    const std::uint64_t* const tape = document.tape.get();
    const std::uint8_t* const strings = document.string_buf.get();
    // The first word is the root's, holding the index just past the root's closing word.
    const std::size_t end = static_cast<std::size_t>(tape[0] & simdjson::internal::JSON_VALUE_MASK) - 1;
    // Every member of a container (a key, a value) takes at least a word of the tape: the array
    // is sized for all of them at once, so it never moves while its slots are filled.
    nodes_.resize(end);
    JsonNode* const base = nodes_.data();
    std::size_t used = 0;
    std::vector<Filling>& open = filling_;
    open.clear();
    JsonNode* out = &root_;  // the slot of the next value
    for (std::size_t at = 1; at < end; ++at) {
        const std::uint64_t word = tape[at];
        const auto type = static_cast<char>(word >> 56);
        switch (type) {
            case '{':
            case '[': {
                if (open.size() >= maxNesting_) return false;
                const bool object = type == '{';
                std::size_t count = (word >> 32) & simdjson::internal::JSON_COUNT_MASK;
                if (count == simdjson::internal::JSON_COUNT_MASK) count = membersOnTape(tape, at) / (object ? 2 : 1);
                const std::size_t slots = count * (object ? 2 : 1);
                if (slots > end - used) return false;  // never so: the tape holds a word per slot
                JsonNode& container = *out++;
                container = JsonNode();
                container.type = object ? JsonType::Object : JsonType::Array;
                container.size = static_cast<std::uint32_t>(count);
                container.first = static_cast<std::uint32_t>(used);
                open.push_back({&container, out, object});
                out = base + used;
                used += slots;
                continue;
            }
            case '}':
            case ']': {
                const Filling closing = open.back();
                open.pop_back();
                if (closing.object) sortMembers(*closing.container);
                out = closing.after;
                continue;
            }
            default: break;
        }
        JsonNode& node = *out++;
        node = JsonNode();
        switch (type) {
            case '"': {
                const std::size_t offset = static_cast<std::size_t>(word & simdjson::internal::JSON_VALUE_MASK);
                std::uint32_t length = 0;
                std::memcpy(&length, strings + offset, sizeof length);
                node.type = JsonType::String;
                node.text = reinterpret_cast<const char*>(strings + offset + sizeof length);
                node.size = length;
                break;
            }
            case 'l': {
                // nlohmann reads a whole number without a sign as unsigned.
                std::int64_t value = 0;
                std::memcpy(&value, &tape[++at], sizeof value);
                if (value >= 0) {
                    node.type = JsonType::Unsigned;
                    node.unsignedInteger = static_cast<std::uint64_t>(value);
                } else {
                    node.type = JsonType::Integer;
                    node.integer = value;
                }
                break;
            }
            case 'u':
                node.type = JsonType::Unsigned;
                node.unsignedInteger = tape[++at];
                break;
            case 'd':
                node.type = JsonType::Float;
                std::memcpy(&node.number, &tape[++at], sizeof node.number);
                if (!std::isfinite(node.number)) return false;
                break;
            case 't':
            case 'f':
                node.type = JsonType::Boolean;
                node.boolean = type == 't';
                break;
            case 'n': break;
            default: return false;  // no other word belongs inside the root
        }
    }
    nodes_.resize(used);
    return open.empty();
}

// The words of the container that starts at `at` that begin a member (keys counted as members),
// for a container too large for its start word to hold the count.
std::size_t JsonTree::membersOnTape(const std::uint64_t* tape, std::size_t at) {
    const std::size_t end = static_cast<std::size_t>(tape[at] & 0xFFFFFFFFu) - 1;
    std::size_t count = 0;
    for (std::size_t i = at + 1; i < end; ++count) {
        const auto type = static_cast<char>(tape[i] >> 56);
        if (type == '{' || type == '[') {
            i = static_cast<std::size_t>(tape[i] & 0xFFFFFFFFu);
        } else {
            i += type == 'l' || type == 'u' || type == 'd' ? 2 : 1;
        }
    }
    return count;
}

bool JsonTree::readWithNlohmann(std::string_view text) {
    JsonSaxBuilder builder(*this);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true)) return false;
    return finish();
}

bool JsonTree::finish() {
    if (!open_.empty() || stack_.size() != 1) return false;
    root_ = stack_.back();
    return true;
}

bool JsonTree::open(bool object) {
    if (open_.size() >= maxNesting_) return false;
    open_.push_back({static_cast<std::uint32_t>(stack_.size()), object});
    return true;
}

void JsonTree::close() {
    const Open open = open_.back();
    open_.pop_back();
    JsonNode container;
    container.type = open.object ? JsonType::Object : JsonType::Array;
    container.first = static_cast<std::uint32_t>(nodes_.size());
    container.size = static_cast<std::uint32_t>((stack_.size() - open.start) / (open.object ? 2 : 1));
    nodes_.insert(nodes_.end(), stack_.begin() + open.start, stack_.end());
    if (open.object) sortMembers(container);
    stack_.resize(open.start);
    stack_.push_back(container);
}

// Puts an object's members, in file order in its slots, in key order; of a key given twice the
// last value stays, as nlohmann's builder leaves it, and the key repeated first is noted. The
// object's size becomes the number of keys it keeps (slots past it are left unused).
void JsonTree::sortMembers(JsonNode& container) {
    JsonNode* const members = nodes_.data() + container.first;
    const std::uint32_t count = container.size;
    std::uint32_t firstRepeat = count;  // the file position of the first repetition
    std::string_view repeatedKey;
    // Stable, so that members of one key stay in file order; a member that lands right after an
    // equal key repeats it.
    if (count <= 16) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const JsonNode key = members[2 * i];
            const JsonNode value = members[2 * i + 1];
            std::uint32_t j = i;
            for (; j > 0 && keyBefore(key, members[2 * (j - 1)]); --j) {
                members[2 * j] = members[2 * (j - 1)];
                members[2 * j + 1] = members[2 * (j - 1) + 1];
            }
            members[2 * j] = key;
            members[2 * j + 1] = value;
            if (j > 0 && i < firstRepeat && sameKey(members[2 * (j - 1)], key)) {
                firstRepeat = i;
                repeatedKey = keyOf(key);
            }
        }
    } else {
        order_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keyBefore(members[2 * a], members[2 * b]); });
        for (std::uint32_t i = 1; i < count; ++i) {
            if (order_[i] < firstRepeat && sameKey(members[2 * order_[i]], members[2 * order_[i - 1]])) {
                firstRepeat = order_[i];
                repeatedKey = keyOf(members[2 * order_[i]]);
            }
        }
        sorted_.resize(2 * static_cast<std::size_t>(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            sorted_[2 * i] = members[2 * order_[i]];
            sorted_[2 * i + 1] = members[2 * order_[i] + 1];
        }
        std::copy(sorted_.begin(), sorted_.end(), members);
    }
    if (firstRepeat == count) return;
    // Of each run of one key, the first key with the last value.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count;) {
        std::uint32_t last = i;
        while (last + 1 < count && sameKey(members[2 * (last + 1)], members[2 * i])) ++last;
        members[2 * kept] = members[2 * i];
        members[2 * kept + 1] = members[2 * last + 1];
        ++kept;
        i = last + 1;
    }
    container.size = kept;
    container.repeatedKey = true;
    repeated_.emplace(container.first, repeatedKey);
    if (!anyRepeated_) anyRepeated_ = repeatedKey;
}

}  // namespace engine
