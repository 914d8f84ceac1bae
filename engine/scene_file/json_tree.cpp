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

// An object of at most this many members is scanned for a key; a longer one is halved.
constexpr std::size_t kScannedMembers = 8;

}  // namespace

struct JsonTree::Parser {
    simdjson::dom::parser dom;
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
            if (keyOf(members[2 * i]) == key) return {members + 2 * i, tree_, 2};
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
}

JsonTree::~JsonTree() {
    if (parser_->dom.capacity() <= kLargestKeptCapacity) keptParser = std::move(parser_);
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
    nodes_.reserve(body.size() / 6);  // a scene file holds a value every six bytes or so
    simdjson::dom::element root;
    // simdjson copies the text into a buffer of its own, padded for the reads it makes ahead.
    if (parser_->dom.parse(body.data(), body.size(), true).get(root) == simdjson::SUCCESS) return readTape();
    clear();
    return readWithNlohmann(text);
}

// The tape lists the document's values in text order, each container's start and end bracketing
// its members (an object's keys among them): read front to back, it builds the tree as a
// streaming parser would. Its layout is simdjson's documented one (doc/tape.md): the type in the
// top byte of a 64-bit word, numbers in the word after, texts as an offset into the string buffer,
// where a 32-bit length precedes the bytes.
bool JsonTree::readTape() {
    const simdjson::dom::document& document = parser_->dom.doc;
    const std::uint64_t* const tape = document.tape.get();
    const std::uint8_t* const strings = document.string_buf.get();
    // The first word is the root's, holding the index just past the root's closing word.
    const std::size_t end = static_cast<std::size_t>(tape[0] & simdjson::internal::JSON_VALUE_MASK) - 1;
    for (std::size_t at = 1; at < end; ++at) {
        const std::uint64_t word = tape[at];
        const auto type = static_cast<char>(word >> 56);
        JsonNode node;
        switch (type) {
            case '{':
            case '[':
                if (!open(type == '{')) return false;
                continue;
            case '}':
            case ']':
                close();
                continue;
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
        stack_.push_back(node);
    }
    return finish();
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
