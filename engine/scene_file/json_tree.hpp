#pragma once
// A JSON text read into one flat array of values, for the scene loader.
//
// simdjson parses the text; its tape is then walked once, front to back, into the array. Each value
// is 16 bytes: a container's members sit side by side in the array (an object's as key, value, key,
// value ...), texts are views into the parser's decoded strings, and an object's members are kept
// in key order, as a map would keep them; a key given twice keeps its last value and the object
// remembers the key (the loader refuses it, naming the scene object).
//
// The reader accepts exactly what nlohmann's strict parser accepts, but for a NUL byte, which
// nlohmann takes for the end of the text and the reader refuses wherever it is. A text simdjson
// refuses is read again by nlohmann, which refuses it too or, for what simdjson alone refuses (an
// integer beyond 64 bits, which nlohmann reads as a double), builds the same array. Values nested
// deeper than a limit are refused before they reach any recursive code. The reader says only
// whether the text was accepted: the loader asks nlohmann where and why a refused text is broken.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace engine {

enum class JsonType : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

struct JsonNode {
    JsonType type = JsonType::Null;
    bool repeatedKey = false;  // an object that held a key twice
    std::uint32_t size = 0;    // a text's bytes; a list's items; an object's members
    union {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double number;
        const char* text;
        std::uint32_t first;  // a container's first member, an index into the tree's array
    };
    constexpr JsonNode() : integer(0) {}
};

class JsonTree;
class JsonValue;
class JsonIterator;
class JsonMembers;

// A value of a tree, read as nlohmann's values are read where the loader reads them.
class JsonValue {
public:
    JsonValue(const JsonNode* node, const JsonTree* tree) : node_(node), tree_(tree) {}

    JsonType type() const { return node_->type; }
    bool is_null() const { return type() == JsonType::Null; }
    bool is_boolean() const { return type() == JsonType::Boolean; }
    bool is_number() const { return type() == JsonType::Integer || type() == JsonType::Unsigned || type() == JsonType::Float; }
    bool is_number_integer() const { return type() == JsonType::Integer || type() == JsonType::Unsigned; }
    bool is_number_unsigned() const { return type() == JsonType::Unsigned; }
    bool is_string() const { return type() == JsonType::String; }
    bool is_array() const { return type() == JsonType::Array; }
    bool is_object() const { return type() == JsonType::Object; }

    // A boolean's value (false for any other value).
    bool boolean() const { return is_boolean() && node_->boolean; }
    // A text's bytes, decoded (empty for any other value).
    std::string_view text() const { return is_string() ? std::string_view(node_->text, node_->size) : std::string_view(); }
    // A number as each kind asks for it; a float read as an integer is cut, as a C++ cast cuts it
    // (only after the caller checked that it fits).
    double number() const;
    std::int64_t integer() const;
    std::uint64_t unsignedInteger() const;
    // The value as nlohmann's get<T>() gives it, for the kinds the loader reads.
    template <typename T>
    T get() const {
        if constexpr (std::is_same_v<T, bool>) {
            return boolean();
        } else if constexpr (std::is_same_v<T, std::string>) {
            return std::string(text());
        } else if constexpr (std::is_same_v<T, double>) {
            return number();
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            return unsignedInteger();
        } else {
            static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
            return static_cast<T>(integer());
        }
    }

    // A list's items or an object's members; 0 for any other value.
    std::size_t size() const { return is_array() || is_object() ? node_->size : 0; }
    bool empty() const { return size() == 0; }
    // Walks a list's items or an object's members' values.
    JsonIterator begin() const;
    JsonIterator end() const;
    // A list's item; null past its end or for any other value.
    JsonValue operator[](std::size_t index) const;
    // An object's member by key: end() when there is none.
    JsonIterator find(std::string_view key) const;
    bool contains(std::string_view key) const;
    // An object's member; null when it has none of that key.
    JsonValue operator[](std::string_view key) const;
    // An object's members as key and value, in key order.
    JsonMembers items() const;
    // The key an object held twice, if it did.
    std::optional<std::string_view> repeatedKey() const;

private:
    const JsonNode* members() const;
    std::uint32_t stride() const { return is_object() ? 2 : 1; }

    const JsonNode* node_;
    const JsonTree* tree_;
};

// Walks a list's items or an object's members, yielding their values; key() names a member's key.
class JsonIterator {
public:
    JsonIterator(const JsonNode* at, const JsonTree* tree, std::uint32_t stride) : at_(at), tree_(tree), stride_(stride) {}
    JsonValue operator*() const { return {at_ + (stride_ - 1), tree_}; }
    JsonValue value() const { return **this; }
    std::string_view key() const { return {at_->text, at_->size}; }
    struct Arrow {
        JsonValue value;
        const JsonValue* operator->() const { return &value; }
    };
    Arrow operator->() const { return {**this}; }
    JsonIterator& operator++() {
        at_ += stride_;
        return *this;
    }
    bool operator==(const JsonIterator& other) const { return at_ == other.at_; }

private:
    const JsonNode* at_;
    const JsonTree* tree_;
    std::uint32_t stride_;
};

// An object's member, for `for (const auto& [key, value] : object.items())`.
class JsonMember {
public:
    JsonMember(std::string_view key, JsonValue value) : key_(key), value_(value) {}
    std::string_view key() const { return key_; }
    JsonValue value() const { return value_; }
    template <std::size_t I>
    auto get() const {
        if constexpr (I == 0) {
            return key_;
        } else {
            return value_;
        }
    }

private:
    std::string_view key_;
    JsonValue value_;
};

class JsonMembers {
public:
    class It {
    public:
        explicit It(JsonIterator at) : at_(at) {}
        JsonMember operator*() const { return {at_.key(), at_.value()}; }
        It& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const It& other) const { return at_ == other.at_; }

    private:
        JsonIterator at_;
    };
    explicit JsonMembers(const JsonValue& object) : object_(object) {}
    It begin() const { return It(object_.begin()); }
    It end() const { return It(object_.end()); }

private:
    JsonValue object_;
};

inline JsonIterator JsonValue::begin() const { return {members(), tree_, stride()}; }
inline JsonIterator JsonValue::end() const { return {members() + size() * stride(), tree_, stride()}; }
inline bool JsonValue::contains(std::string_view key) const { return is_object() && find(key) != end(); }
inline JsonValue JsonValue::operator[](std::size_t index) const {
    static const JsonNode null;
    return is_array() && index < size() ? JsonValue(members() + index, tree_) : JsonValue(&null, tree_);
}
inline JsonValue JsonValue::operator[](std::string_view key) const {
    static const JsonNode null;
    const JsonIterator found = find(key);
    return found == end() ? JsonValue(&null, tree_) : *found;
}
inline JsonMembers JsonValue::items() const { return JsonMembers(*this); }

// A JSON text read into a tree. Its texts live in the tree (they point into no part of the text).
class JsonTree {
public:
    // Containers nest at most this many levels; a deeper text is refused.
    explicit JsonTree(std::size_t maxNesting);
    ~JsonTree();
    JsonTree(const JsonTree&) = delete;
    JsonTree& operator=(const JsonTree&) = delete;

    // Reads `text`; false when nlohmann's strict parser would refuse it, it holds a NUL byte or it
    // nests too deep.
    bool read(std::string_view text);

    JsonValue root() const { return {&root_, this}; }
    // One key that some object of the text held twice, if any did (the first such object closed).
    std::optional<std::string_view> anyRepeatedKey() const;

    struct Parser;

private:
    friend class JsonValue;
    friend class JsonSaxBuilder;
    struct Open {
        std::uint32_t start;  // its first member on the stack
        bool object;
    };

    // A container of the tape whose slots are being filled.
    struct Filling {
        JsonNode* container;
        JsonNode* after;  // the slot after the container's own, in its parent
        bool object;
    };

    void clear();
    bool readTape();
    static std::size_t membersOnTape(const std::uint64_t* tape, std::size_t at);
    bool readWithNlohmann(std::string_view text);
    bool open(bool object);
    void close();
    void sortMembers(JsonNode& container);
    bool finish();

    std::size_t maxNesting_;
    std::unique_ptr<Parser> parser_;  // simdjson's parser: its string buffer holds the texts read
    JsonNode root_;
    std::vector<JsonNode> nodes_;  // every value but the root, each container's members side by side
    std::vector<JsonNode> stack_;  // the values of the containers still open (nlohmann's reading)
    std::vector<Open> open_;
    std::vector<Filling> filling_;      // the tape's containers still open
    std::vector<std::uint32_t> order_;  // scratch: a large object's members in key order
    std::vector<JsonNode> sorted_;      // scratch: a large object's members, sorted
    std::deque<std::string> texts_;     // the texts of a text that nlohmann read
    // The key each object that held one twice repeated first, by the object's first member.
    std::unordered_map<std::uint32_t, std::string_view> repeated_;
    std::optional<std::string_view> anyRepeated_;
};

inline const JsonNode* JsonValue::members() const {
    return tree_->nodes_.data() + (is_array() || is_object() ? node_->first : 0);
}

}  // namespace engine

template <>
struct std::tuple_size<engine::JsonMember> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, engine::JsonMember> {
    using type = std::string_view;
};
template <>
struct std::tuple_element<1, engine::JsonMember> {
    using type = engine::JsonValue;
};
