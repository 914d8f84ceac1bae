#pragma once
// A JSON text read by simdjson, its values read straight off simdjson's tape, for the scene loader.
//
// simdjson parses the text into its tape (doc/tape.md of simdjson: one 64-bit word a value, the
// type in the top byte; a number takes the word after too; a text is an offset into the parser's
// decoded strings, where a 32-bit length comes before the bytes; a container's start word holds the
// index just past its end word in its low 32 bits and its member count, saturated at 0xFFFFFF, in
// the 24 bits above). A value here is a pointer to its word: nothing is copied out of the tape, so
// the checker reads the file in the one pass it makes over it.
//
// An object's members are walked in file order. A lookup by key finds the last member of that key,
// as nlohmann's builder keeps it; repeatedKey() names the first key that repeats an earlier one, so
// that whoever reads an object can refuse it. A list's items and an object's members are reached by
// walking, so items are read in order, not by index (operator[] walks from the first).
//
// The reader accepts exactly what nlohmann's strict parser accepts, but for a NUL byte, which
// nlohmann takes for the end of the text and the reader refuses wherever it is. A text simdjson
// refuses is checked by nlohmann, which refuses it too or, for what simdjson alone refuses (an
// integer beyond 64 bits, which nlohmann reads as a double), accepts it: such integers are then
// given a fraction (".0", the same number) and the text is parsed again. Values nested deeper than
// a limit are refused before they reach any recursive code. The reader says only whether the text
// was accepted: the loader asks nlohmann where and why a refused text is broken.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace engine {

enum class JsonType : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

class JsonIterator;
class JsonMembers;

// Where a tree's values live: simdjson's tape and its decoded strings.
struct JsonTape {
    const std::uint64_t* words = nullptr;
    const std::uint8_t* strings = nullptr;
};

// A value of a tree, read as nlohmann's values are read where the loader reads them.
class JsonValue {
public:
    JsonValue(const std::uint64_t* word, const JsonTape* tape) : word_(word), tape_(tape) {}

    JsonType type() const {
        switch (tag()) {
            case 't':
            case 'f': return JsonType::Boolean;
            // nlohmann reads a whole number without a sign as unsigned.
            case 'l': return static_cast<std::int64_t>(word_[1]) >= 0 ? JsonType::Unsigned : JsonType::Integer;
            case 'u': return JsonType::Unsigned;
            case 'd': return JsonType::Float;
            case '"': return JsonType::String;
            case '[': return JsonType::Array;
            case '{': return JsonType::Object;
            default: return JsonType::Null;
        }
    }
    bool is_null() const { return tag() == 'n'; }
    bool is_boolean() const { return tag() == 't' || tag() == 'f'; }
    bool is_number() const { return tag() == 'l' || tag() == 'u' || tag() == 'd'; }
    bool is_number_integer() const { return tag() == 'l' || tag() == 'u'; }
    bool is_number_unsigned() const { return tag() == 'u' || (tag() == 'l' && static_cast<std::int64_t>(word_[1]) >= 0); }
    bool is_string() const { return tag() == '"'; }
    bool is_array() const { return tag() == '['; }
    bool is_object() const { return tag() == '{'; }

    // A boolean's value (false for any other value).
    bool boolean() const { return tag() == 't'; }
    // A text's bytes, decoded (empty for any other value).
    std::string_view text() const { return is_string() ? textOfString() : std::string_view(); }
    // The bytes of a value known to be a text (an object's key always is).
    [[gnu::always_inline]] std::string_view textOfString() const { return textAt(word_, tape_->strings); }
    // Where the value sits on its tape, and the tape: JsonValue(word(), tape()) is the value again.
    const std::uint64_t* word() const { return word_; }
    const JsonTape* tape() const { return tape_; }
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
            return T(text());
        } else if constexpr (std::is_same_v<T, double>) {
            return number();
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            return unsignedInteger();
        } else {
            static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
            return static_cast<T>(integer());
        }
    }

    // Whether the value is a list of exactly `count` numbers; if so, they are read into `out`.
    bool numbers(double* out, std::size_t count) const {
        if (tag() != '[' || count >= kCountMask || storedCount() != count) return false;
        // Each number takes two words: its type, then its value.
        const std::uint64_t* at = word_ + 1;
        for (std::size_t i = 0; i < count; ++i, at += 2) {
            switch (static_cast<char>(*at >> 56)) {
                case 'd': std::memcpy(&out[i], &at[1], sizeof out[i]); break;
                case 'l': {
                    std::int64_t value = 0;
                    std::memcpy(&value, &at[1], sizeof value);
                    out[i] = static_cast<double>(value);
                    break;
                }
                case 'u': out[i] = static_cast<double>(at[1]); break;
                default: return false;
            }
        }
        return true;
    }

    // A list's items or an object's members (each key counted once a member); 0 for any other value.
    std::size_t size() const;
    bool empty() const { return (!is_array() && !is_object()) || word_ + 1 == last(); }
    // Walks a list's items or an object's members' values, in file order.
    JsonIterator begin() const;
    JsonIterator end() const;
    // A list's item, walked to from the first; null past its end or for any other value.
    JsonValue operator[](std::size_t index) const;
    // An object's last member of that key: end() when there is none.
    JsonIterator find(std::string_view key) const;
    bool contains(std::string_view key) const;
    // An object's member; null when it has none of that key.
    JsonValue operator[](std::string_view key) const;
    // An object's members as key and value, in file order.
    JsonMembers items() const;
    // The first key of an object that repeats one before it, if any does.
    std::optional<std::string_view> repeatedKey() const;

    // The word after this value's last one.
    [[gnu::always_inline]] const std::uint64_t* next() const { return after(word_, tape_->words); }

    // Calls `visit(key, value)` for each member of an object in file order (for no other value):
    // the walk items() makes, with the tape's words and texts found once for all the members.
    template <typename Visit>
    [[gnu::always_inline]] void eachMember(Visit&& visit) const {
        if (tag() != '{') return;
        const std::uint64_t* const words = tape_->words;
        const std::uint8_t* const strings = tape_->strings;
        const std::uint64_t* const stop = words + static_cast<std::uint32_t>(*word_) - 1;
        for (const std::uint64_t* at = word_ + 1; at != stop; at = after(at + 1, words)) visit(textAt(at, strings), JsonValue(at + 1, tape_));
    }

private:
    static constexpr std::uint64_t kPayload = 0x00FFFFFFFFFFFFFFu;
    // A container's start word holds its count in the 24 bits above its end's index, saturated.
    static constexpr std::size_t kCountMask = 0xFFFFFF;
    std::size_t storedCount() const { return static_cast<std::size_t>((*word_ >> 32) & kCountMask); }
    char tag() const { return static_cast<char>(*word_ >> 56); }
    // The text a text's word names among the tape's decoded strings.
    [[gnu::always_inline]] static std::string_view textAt(const std::uint64_t* word, const std::uint8_t* strings) {
        const std::uint8_t* at = strings + (*word & kPayload);
        std::uint32_t length = 0;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char*>(at + sizeof length), length};
    }
    // The word after the value at `word`, of a tape whose first word is `words`.
    [[gnu::always_inline]] static const std::uint64_t* after(const std::uint64_t* word, const std::uint64_t* words) {
        const char t = static_cast<char>(*word >> 56);
        if (t == '{' || t == '[') return words + static_cast<std::uint32_t>(*word);
        return word + ((t == 'l' || t == 'u' || t == 'd') ? 2 : 1);
    }
    // A container's closing word.
    const std::uint64_t* last() const { return next() - 1; }

    const std::uint64_t* word_;
    const JsonTape* tape_;
};

// Walks a list's items or an object's members, yielding their values; key() names a member's key.
class JsonIterator {
public:
    JsonIterator(const std::uint64_t* at, const JsonTape* tape, bool object) : at_(at), tape_(tape), object_(object) {}
    [[gnu::always_inline]] JsonValue operator*() const { return {at_ + (object_ ? 1 : 0), tape_}; }
    [[gnu::always_inline]] JsonValue value() const { return **this; }
    [[gnu::always_inline]] std::string_view key() const { return JsonValue(at_, tape_).textOfString(); }
    struct Arrow {
        JsonValue value;
        const JsonValue* operator->() const { return &value; }
    };
    Arrow operator->() const { return {**this}; }
    [[gnu::always_inline]] JsonIterator& operator++() {
        at_ = (**this).next();
        return *this;
    }
    bool operator==(const JsonIterator& other) const { return at_ == other.at_; }

private:
    const std::uint64_t* at_;
    const JsonTape* tape_;
    bool object_;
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

    // The value read (null before a text was read, or after one was refused).
    JsonValue root() const;

    struct Parser;

private:
    bool parse(std::string_view text);

    std::size_t maxNesting_;
    std::unique_ptr<Parser> parser_;  // simdjson's parser: its tape and strings hold the values read
    JsonTape tape_;                   // null until a text is read
};

inline JsonIterator JsonValue::begin() const {
    const char t = tag();
    if (t != '[' && t != '{') return {word_, tape_, false};
    return {word_ + 1, tape_, t == '{'};
}
inline JsonIterator JsonValue::end() const {
    const char t = tag();
    if (t != '[' && t != '{') return {word_, tape_, false};
    return {tape_->words + static_cast<std::uint32_t>(*word_) - 1, tape_, t == '{'};
}
inline bool JsonValue::contains(std::string_view key) const { return is_object() && find(key) != end(); }
inline JsonValue JsonValue::operator[](std::string_view key) const {
    static constexpr std::uint64_t null = std::uint64_t{'n'} << 56;
    const JsonIterator found = find(key);
    return found == end() ? JsonValue(&null, tape_) : *found;
}
inline JsonMembers JsonValue::items() const { return JsonMembers(*this); }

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
