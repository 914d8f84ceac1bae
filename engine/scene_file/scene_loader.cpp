#include "engine/scene_file/scene_loader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/regular_file.hpp"
#include "engine/core/shown_text.hpp"
#include "engine/scene_file/json_tree.hpp"

namespace engine {
namespace {

// The checker reads the file's values through the names nlohmann gives them.
using json = JsonValue;

// A list kept by a thread from one scene to the next is let go past this many bytes.
constexpr std::size_t kLargestKeptList = std::size_t{8} << 20;

// Takes the memory of the list `kept` (its items dropped) for `list`.
template <typename T>
void takeKept(std::vector<T>& list, std::vector<T>& kept) {
    list.swap(kept);
    list.clear();
}

// Keeps the memory of `list` in `kept` (its items dropped), if it holds more than `kept` and not too much.
template <typename T>
void keepList(std::vector<T>& list, std::vector<T>& kept) {
    list.clear();
    if (list.capacity() > kept.capacity() && list.capacity() * sizeof(T) <= kLargestKeptList) list.swap(kept);
}

// The lists of the last scene document a thread dropped. A document may outlive its thread's
// kept lists (one held by an object destroyed at exit, after the thread's own objects): it then
// keeps nothing.
thread_local bool keptDocListsGone = false;
struct KeptDocLists {
    std::vector<NodeDoc> nodes;
    std::vector<ComponentDoc> components;
    std::vector<FieldDoc> fields;
    ~KeptDocLists() { keptDocListsGone = true; }
};
thread_local KeptDocLists keptDocLists;

// Thrown inside the checker only; read() turns it into the error text.
struct SceneError {
    // The complete message, file name included, as fail() builds it; parse hands it on unchanged.
    std::string message;
};

// A text of 40 bytes is shown whole; one of 41 becomes its first 37 bytes and "...", which is 40
// again.
constexpr std::size_t kExcerptBytes = 40;

// The bytes at `at` as a number, for comparing and hashing texts a word at a time.
[[gnu::always_inline]] inline std::uint64_t load8(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}
[[gnu::always_inline]] inline std::uint64_t load4(const char* at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A text's bytes as at most two words that together cover every byte (overlapping where it is
// shorter than their sum), read within the text; for a text of more than 16 bytes, its first
// and last eight.
[[gnu::always_inline]] inline std::pair<std::uint64_t, std::uint64_t> endWords(std::string_view text) {
    const char* at = text.data();
    const std::size_t n = text.size();
    if (n >= 8) return {load8(at), load8(at + n - 8)};
    if (n >= 4) return {load4(at), load4(at + n - 4)};
    if (n == 0) return {0, 0};
    return {static_cast<unsigned char>(at[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(at[n / 2])) << 8 |
                static_cast<std::uint64_t>(static_cast<unsigned char>(at[n - 1])) << 16,
            0};
}

// Whether two texts hold the same bytes. The keys and names of a scene file are short: most are
// told apart, or found equal, by their length and two words.
[[gnu::always_inline]] inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (endWords(a) != endWords(b)) return false;
    return a.size() <= 16 || std::memcmp(a.data() + 8, b.data() + 8, a.size() - 16) == 0;
}

// A text known before the file is read (a class's key, a type met before), kept with its end
// words so that a text of the file is compared with it in a few instructions.
class KnownText {
public:
    KnownText() = default;
    explicit KnownText(std::string_view text) : text_(text), words_(endWords(text)) {}
    std::string_view text() const { return text_; }
    [[gnu::always_inline]] bool matches(std::string_view other) const {
        if (other.size() != text_.size() || endWords(other) != words_) return false;
        return other.size() <= 16 || std::memcmp(other.data() + 8, text_.data() + 8, other.size() - 16) == 0;
    }

private:
    std::string_view text_;
    std::pair<std::uint64_t, std::uint64_t> words_{0, 0};
};

// Whether `text` is the word `known`, compared as one or two loads of its length.
template <std::size_t N>
[[gnu::always_inline]] inline bool isWord(std::string_view text, const char (&known)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), known, N - 1) == 0;
}

// A name's hash for the path groups' table (FNV-1a), a byte at a time, so that a reference path
// is hashed name by name in the one walk that finds its slashes.
constexpr std::uint64_t kNameHashStart = 0xcbf29ce484222325u;
[[gnu::always_inline]] inline std::uint64_t nameHashStep(std::uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
}
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = kNameHashStart;
    for (const char c : name) hash = nameHashStep(hash, c);
    return hash;
}

// An object's members in key order (of a key given twice, each in file order), as nlohmann's map
// would list them: for messages, and for a walk that meets an object's errors in that order.
std::vector<JsonMember> sortedMembers(const json& object) {
    std::vector<JsonMember> members;
    for (const auto& member : object.items()) members.push_back(member);
    std::stable_sort(members.begin(), members.end(), [](const JsonMember& x, const JsonMember& y) { return x.key() < y.key(); });
    return members;
}

// Writes `value` as compact JSON until `out` holds more than `limit` bytes. Each level writes a byte
// before it descends, so the walk goes no deeper than `limit` however deep the value nests.
void excerptInto(std::string& out, const json& value, std::size_t limit) {
    if (out.size() > limit) return;
    if (value.is_array() || value.is_object()) {
        const bool object = value.is_object();
        out += object ? '{' : '[';
        bool first = true;
        if (object) {
            // As nlohmann writes an object it read: in key order, of a repeated key the last value.
            const std::vector<JsonMember> members = sortedMembers(value);
            for (std::size_t i = 0; i < members.size() && out.size() <= limit; ++i) {
                if (i + 1 < members.size() && members[i + 1].key() == members[i].key()) continue;
                if (!first) out += ',';
                first = false;
                out += nlohmann::json(std::string(members[i].key())).dump() + ':';
                excerptInto(out, members[i].value(), limit);
            }
        } else {
            for (auto it = value.begin(); it != value.end() && out.size() <= limit; ++it) {
                if (!first) out += ',';
                first = false;
                excerptInto(out, *it, limit);
            }
        }
        out += object ? '}' : ']';
        return;
    }
    // A single value, written as nlohmann writes it.
    nlohmann::json single;
    switch (value.type()) {
        case JsonType::Null: break;
        case JsonType::Boolean: single = value.boolean(); break;
        case JsonType::Integer: single = value.integer(); break;
        case JsonType::Unsigned: single = value.unsignedInteger(); break;
        case JsonType::Float: single = value.number(); break;
        default: single = std::string(value.text().substr(0, limit)); break;
    }
    out += single.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A text of the file as messages show it: cut to about 40 bytes, never inside a UTF-8 sequence.
std::string shown(std::string_view text) {
    if (text.size() <= kExcerptBytes) return std::string(text);
    // text[cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
    // moves back to the byte that leads the sequence, so the whole character goes. With two-byte
    // characters only, byte 37 is a continuation, the cut falls to 36 and the result is 39 bytes
    // long.
    std::size_t cut = kExcerptBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// A value as messages show it: compact JSON, cut to about 40 bytes.
std::string excerpt(const json& value) {
    std::string text;
    // Both calls use the same limit: shown() adds its "..." exactly when excerptInto went past it.
    excerptInto(text, value, kExcerptBytes);
    return shown(text);
}

// The two failures are kept apart because they lead to different messages: one says what was
// expected, the other that the number is too large.
enum class FloatRead { Ok, NotNumber, OutOfRange };

// A JSON number as a float; a number beyond float range is refused rather than turned into infinity.
bool fitsFloat(double d) { return std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()); }

FloatRead readFloat(const json& value, float& out) {
    if (!value.is_number()) return FloatRead::NotNumber;
    const double d = value.number();
    if (!fitsFloat(d)) return FloatRead::OutOfRange;
    out = static_cast<float>(d);
    return FloatRead::Ok;
}

// A list of three JSON numbers as a vector; a number beyond float range is refused.
[[gnu::always_inline]] inline FloatRead readVec3(const json& value, platform::Vec3& out) {
    double d[3];
    if (!value.numbers(d, 3)) return FloatRead::NotNumber;
    if (!fitsFloat(d[0]) || !fitsFloat(d[1]) || !fitsFloat(d[2])) return FloatRead::OutOfRange;
    out = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
    return FloatRead::Ok;
}

// Whether a JSON integer fits a 32-bit one.
[[gnu::always_inline]] inline bool fitsInt32(const json& value) {
    return value.is_number_unsigned() ? value.unsignedInteger() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                      : (value.integer() >= std::numeric_limits<std::int32_t>::min() &&
                                         value.integer() <= std::numeric_limits<std::int32_t>::max());
}

// A value of a kind that needs nothing but the value (an integer, a number, a flag, a text, three
// numbers), handed to `put` as the value it is; false when the value is not one the kind takes, or
// the kind is another. This is the whole read of such a value in a file that is fine; a value it
// refuses is read again the long way, which says what is wrong with it.
template <typename Put>
[[gnu::always_inline]] inline bool readPlain(platform::ValueKind kind, const json& value, Put&& put) {
    using platform::ValueKind;
    switch (kind) {
        case ValueKind::Int:
            if (!value.is_number_integer() || !fitsInt32(value)) return false;
            put(static_cast<std::int32_t>(value.integer()));
            return true;
        case ValueKind::Float: {
            float number = 0.0f;
            if (readFloat(value, number) != FloatRead::Ok) return false;
            put(number);
            return true;
        }
        case ValueKind::Bool:
            if (!value.is_boolean()) return false;
            put(value.boolean());
            return true;
        case ValueKind::Text:
            if (!value.is_string()) return false;
            put(std::string(value.textOfString()));
            return true;
        case ValueKind::Vector3: {
            platform::Vec3 vector{0.0f};
            if (readVec3(value, vector) != FloatRead::Ok) return false;
            put(vector);
            return true;
        }
        default: return false;
    }
}

// The default covers both integer kinds, signed and unsigned, which a reader of the message need
// not tell apart.
const char* jsonKind(const json& value) {
    switch (value.type()) {
        case JsonType::Null: return "null";
        case JsonType::Boolean: return "true or false";
        case JsonType::String: return "a text";
        case JsonType::Array: return "a list";
        case JsonType::Object: return "an object";
        case JsonType::Float: return "a number";
        default: return "an integer";
    }
}

// A value as it is before its scene is built: handles and handlers empty (what a check of
// settings sees).
platform::FieldValue plainValue(const PendingValue& value) {
    // The lambda is instantiated for each alternative the value can hold, and the `if constexpr`
    // chain picks the conversion at compile time. Only references, events and lists need one.
    return std::visit(
        [](const auto& v) -> platform::FieldValue {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, PendingRef>) {
                return {platform::AnyRef{}};
            } else if constexpr (std::is_same_v<V, PendingEvent>) {
                return {platform::SceneEvent{}};
            } else if constexpr (std::is_same_v<V, std::vector<PendingValue>>) {
                // Lists are converted item by item through plainValue itself, so a list of
                // references turns into a list of as many empty handles, and a list of records
                // into a list of lists.
                platform::FieldList list;
                for (const auto& item : v) list.push_back(plainValue(item));
                return {std::move(list)};
            } else {
                return {v};
            }
        },
        value.data);
}

class Checker {
public:
    Checker(const platform::Registry& registry, std::string_view file) : registry_(registry), file_(file) {
        eachKeptList([](auto& list, auto& kept) { takeKept(list, kept); });
    }
    ~Checker() {
        keptLists().groupsBefore = groups_.size();
        eachKeptList([](auto& list, auto& kept) { keepList(list, kept); });
    }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    SceneDoc check(std::string_view sceneName, const JsonTree& tree) {
        const json root = tree.root();
        doc_.name = std::string(sceneName);
        if (!root.is_object()) fail(kNoNode, "expected an object with \"objects\", got " + std::string(jsonKind(root)));
        checkKeys(root, kNoNode, "");
        for (const auto& [key, value] : root.items()) {
            if (key != "objects" && key != "animators" && key != "materials" && key != "textures") {
                fail(kNoNode, "unknown key '" + shown(key) + "'");
            }
        }
        if (auto it = root.find("textures"); it != root.end()) readTextures(*it);
        if (auto it = root.find("materials"); it != root.end()) readMaterials(*it);
        if (auto it = root.find("animators"); it != root.end()) readAnimators(*it);
        const auto objects = root.find("objects");
        if (objects == root.end() || !objects->is_array()) fail(kNoNode, "expected a list \"objects\"");
        // First the tree, so that every path can be resolved; then the components.
        readTree(*objects);
        for (std::size_t i = 0; i < sources_.size(); ++i) readComponents(static_cast<std::int32_t>(i), sources_[i]);
        checkTargets();
        if (!assets_.animators.empty() || !assets_.materials.empty() || !assets_.textures.empty()) {
            doc_.assets = std::make_shared<const SceneAssets>(std::move(assets_));
        }
        return std::move(doc_);
    }

private:
    // Marks an error that belongs to no object. The same -1 is the parent of a top-level object,
    // and pathOf stops climbing at it.
    static constexpr std::int32_t kNoNode = -1;
    // This bound and the next are inclusive, and small enough that the values they admit can be
    // read as 32-bit integers.
    static constexpr std::int64_t kMaxTextureSide = 16384;
    static constexpr std::int64_t kMaxRenderQueue = 5000;

    // Errors name the object by its path, built here only.
    [[noreturn]] void fail(std::int32_t node, const std::string& what) const {
        // The parts are joined as file, object, problem, for example "level.json: object
        // 'Canvas/Panel': unknown key 'colr'". The node must already be in doc_.nodes with its
        // name and parent set, since pathOf reads both.
        std::string message(file_);
        if (node != kNoNode) message += ": object '" + pathOf(node) + "'";
        throw SceneError{message + ": " + what};
    }

    // An object's path as messages show it, each name cut as any text of the file is.
    std::string pathOf(std::int32_t node) const {
        // Names are gathered from the object up to its top-level ancestor and then joined in
        // reverse. The climb ends because a parent is added to doc_.nodes before its children, so
        // each step goes to a smaller index.
        std::vector<std::string> names;
        for (std::int32_t at = node; at >= 0; at = doc_.nodes[at].parent) names.push_back(shown(doc_.nodes[at].name));
        std::string path;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (!path.empty()) path += '/';
            path += *it;
        }
        return path;
    }

    void checkKeys(const json& object, std::int32_t node, const std::string& label) const {
        // The tree has already dropped all but the last value of a repeated key and only remembers
        // that it happened; this is where it becomes an error with a place. An empty label is for
        // the object itself, whose path fail() adds.
        if (const auto key = object.repeatedKey()) {
            fail(node, label + (label.empty() ? "" : ": ") + "key '" + shown(*key) + "' appears twice");
        }
    }

    // What a message calls a setting, built only when a message needs it: "'position'", "TextLabel 'text'".
    struct Label {
        // The label only points at its parts: the text behind `prefix` and the view behind `key`
        // must both live until the call that takes the label returns.
        std::string_view prefix;
        // Null when the prefix is already the whole label; otherwise the key is appended to it in
        // quotes.
        const std::string_view* key = nullptr;

        std::string text() const {
            std::string out(prefix);
            if (key) {
                out += '\'';
                out += shown(*key);
                out += '\'';
            }
            return out;
        }
    };

    float number(std::int32_t node, const Label& label, const json& value, const char* expected) const {
        float out = 0.0f;
        switch (readFloat(value, out)) {
            case FloatRead::Ok: return out;
            // fail() does not return, so this case cannot run on into the next one.
            case FloatRead::NotNumber: fail(node, label.text() + ": expected " + expected + ", got " + excerpt(value));
            case FloatRead::OutOfRange: fail(node, label.text() + ": " + excerpt(value) + " is beyond the range of a float");
        }
        return out;
    }

    platform::Vec3 vec3(std::int32_t node, const Label& label, const json& value, const char* expected = "three numbers") const {
        platform::Vec3 out{0.0f};
        switch (readVec3(value, out)) {
            case FloatRead::Ok: return out;
            case FloatRead::NotNumber: fail(node, label.text() + ": expected " + expected + ", got " + excerpt(value));
            case FloatRead::OutOfRange: fail(node, label.text() + ": " + excerpt(value) + " holds a number beyond the range of a float");
        }
        return out;
    }

    // The entries of a top-level table: each a name and an object of its settings.
    template <typename Read>
    void readTable(const json& table, const char* key, const char* what, Read&& read) {
        // The plural is made by adding an "s" to `what`, which gives "expected an object of
        // textures".
        if (!table.is_object()) fail(kNoNode, "\"" + std::string(key) + "\": expected an object of " + what + "s");
        checkKeys(table, kNoNode, "\"" + std::string(key) + "\"");
        // Entries come in key order, not in the order of the file, so with several faulty entries
        // the one whose name sorts first is reported.
        for (const auto& [name, entry] : table.items()) {
            // A label such as "texture 'wood'", built once per entry and handed to `read` to start
            // its own messages with.
            const std::string where = std::string(what) + " '" + shown(name) + "'";
            if (!entry.is_object()) fail(kNoNode, where + ": expected an object");
            checkKeys(entry, kNoNode, where);
            read(name, entry, where);
        }
    }

    void readTextures(const json& textures) {
        readTable(textures, "textures", "texture", [&](std::string_view name, const json& entry, const std::string& where) {
            auto texture = std::make_shared<platform::Texture>();
            texture->name = name;
            for (const auto& [key, value] : entry.items()) {
                if (key == "file" && value.is_string()) {
                    texture->file = value.get<std::string>();
                } else if (key == "size" && value.is_array() && value.size() == 2 && value[0].is_number_integer() &&
                           value[1].is_number_integer() && value[0].get<std::int64_t>() >= 1 && value[1].get<std::int64_t>() >= 1 &&
                           value[0].get<std::int64_t>() <= kMaxTextureSide && value[1].get<std::int64_t>() <= kMaxTextureSide) {
                    texture->width = value[0].get<std::int32_t>();
                    texture->height = value[1].get<std::int32_t>();
                } else if (key == "size") {
                    fail(kNoNode, where + ": 'size': expected two whole numbers from 1 to " + std::to_string(kMaxTextureSide) + ", got " + excerpt(value));
                } else {
                    fail(kNoNode, where + ": unknown or malformed key '" + shown(key) + "'");
                }
            }
            assets_.textures[std::string(name)] = std::move(texture);
        });
    }

    void readMaterials(const json& materials) {
        readTable(materials, "materials", "material", [&](std::string_view name, const json& entry, const std::string& where) {
            auto material = std::make_shared<platform::Material>();
            material->name = name;
            for (const auto& [key, value] : entry.items()) {
                const std::string label = where + " '" + shown(key) + "'";
                if (key == "shader" && value.is_string() && !value.text().empty()) {
                    material->shader = value.get<std::string>();
                } else if (key == "texture" && value.is_string()) {
                    const auto it = assets_.textures.find(value.get<std::string>());
                    if (it == assets_.textures.end()) fail(kNoNode, label + ": no texture named '" + shown(value.get<std::string>()) + "' in this file");
                    material->texture = it->second;
                } else if (key == "colour" && value.is_array() && value.size() == 4) {
                    for (std::size_t i = 0; i < 4; ++i) material->colour[i] = number(kNoNode, Label{label}, value[i], "four numbers");
                } else if (key == "floats" && value.is_object()) {
                    checkKeys(value, kNoNode, label);
                    for (const auto& [floatName, floatValue] : value.items()) {
                        material->floats[std::string(floatName)] = number(kNoNode, Label{label}, floatValue, "a number for each name");
                    }
                } else if (key == "renderQueue" && value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                           value.get<std::int64_t>() <= kMaxRenderQueue) {
                    material->renderQueue = value.get<std::int32_t>();
                } else {
                    fail(kNoNode, where + ": unknown or malformed key '" + shown(key) + "'");
                }
            }
            assets_.materials[std::string(name)] = std::move(material);
        });
    }

    void readAnimators(const json& animators) {
        if (!animators.is_object()) fail(kNoNode, "\"animators\": expected an object of state machines");
        checkKeys(animators, kNoNode, "\"animators\"");
        for (const auto& [name, machine] : animators.items()) {
            const std::string where = "animator '" + shown(name) + "'";
            if (!machine.is_object()) fail(kNoNode, where + ": expected an object");
            checkKeys(machine, kNoNode, where);
            auto controller = std::make_shared<platform::AnimatorController>();
            controller->name = name;
            for (const auto& [key, value] : machine.items()) {
                if (key != "default" && key != "states") fail(kNoNode, where + ": unknown key '" + shown(key) + "'");
            }
            const auto states = machine.find("states");
            if (states == machine.end() || !states->is_array() || states->empty()) {
                fail(kNoNode, where + ": expected a list \"states\"");
            }
            for (const auto& state : *states) {
                platform::AnimatorState s;
                if (!state.is_object() || !state.contains("name") || !state["name"].is_string()) {
                    fail(kNoNode, where + ": each state needs a \"name\"");
                }
                s.name = state["name"].get<std::string>();
                const std::string stateWhere = where + ": state '" + shown(s.name) + "'";
                checkKeys(state, kNoNode, stateWhere);
                for (const auto& [key, value] : state.items()) {
                    if (key == "name") {
                        continue;
                    } else if (key == "duration" && value.is_number()) {
                        const std::string label = stateWhere + " 'duration'";
                        s.duration = number(kNoNode, Label{label}, value, "a number of 0 or more");
                        if (s.duration < 0.0f) fail(kNoNode, label + ": expected a number of 0 or more, got " + excerpt(value));
                    } else if (key == "loop" && value.is_boolean()) {
                        s.loop = value.get<bool>();
                    } else if (key == "next" && value.is_string()) {
                        s.next = value.get<std::string>();
                    } else if (key == "events" && value.is_array()) {
                        for (const auto& event : value) {
                            const std::string eventWhere = stateWhere + " event";
                            if (!event.is_object() || !event.contains("op") || !event["op"].is_string()) {
                                fail(kNoNode, eventWhere + ": expected an object with \"op\" and \"time\"");
                            }
                            checkKeys(event, kNoNode, eventWhere);
                            platform::AnimationEvent e;
                            e.op = event["op"].get<std::string>();
                            for (const auto& [eventKey, eventValue] : event.items()) {
                                if (eventKey == "time") {
                                    e.time = number(kNoNode, Label{eventWhere + " 'time'"}, eventValue, "a number of 0 or more");
                                    if (e.time < 0.0f) fail(kNoNode, eventWhere + " 'time': expected a number of 0 or more, got " + excerpt(eventValue));
                                } else if (eventKey != "op") {
                                    fail(kNoNode, eventWhere + ": unknown key '" + shown(eventKey) + "'");
                                }
                            }
                            s.events.push_back(std::move(e));
                        }
                    } else {
                        fail(kNoNode, stateWhere + ": unknown or malformed key '" + shown(key) + "'");
                    }
                }
                controller->states.push_back(std::move(s));
            }
            controller->defaultState = controller->states.front().name;
            if (auto it = machine.find("default"); it != machine.end()) {
                if (!it->is_string()) fail(kNoNode, where + ": \"default\": expected a state name");
                controller->defaultState = it->get<std::string>();
            }
            if (!controller->state(controller->defaultState)) {
                fail(kNoNode, where + ": default state '" + shown(controller->defaultState) + "' is not one of its states");
            }
            for (const auto& s : controller->states) {
                if (!s.next.empty() && !controller->state(s.next)) {
                    fail(kNoNode, where + ": state '" + shown(s.name) + "' returns to unknown state '" + shown(s.next) + "'");
                }
            }
            assets_.animators[std::string(name)] = std::move(controller);
        }
    }

    // The object tree, parents before children in file order, walked with a stack of its own so
    // that no nesting reaches the call stack; objects deeper than the limit are refused. Each
    // object's "components", if it has them, are kept in sources_ in the order of doc_.nodes.
    void readTree(const json& objects) {
        // The path table starts as large as the last file this thread read needed, within what
        // this one can hold (an object takes four words of the tape at least), so that one large
        // file after another does not grow it step by step.
        const std::size_t tapeWords = static_cast<std::size_t>(objects.next() - objects.word());
        const std::size_t expected = std::min(keptLists().groupsBefore, tapeWords / 4);
        groupSlots_.assign(std::max<std::size_t>(64, std::bit_ceil(2 * expected + 2)), kEmptySlot);
        std::vector<Pending>& stack = stack_;
        // A list's items, last first, so that the first is taken first.
        auto pushItems = [&](const json& list, std::int32_t parent, int depth) {
            const std::size_t from = stack.size();
            for (const json& item : list) stack.push_back({item, parent, depth});
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
        };
        pushItems(objects, kNoNode, 1);
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            const auto index = static_cast<std::int32_t>(doc_.nodes.size());
            const std::optional<json> children = readNode(next.object, next.parent);
            if (!children || children->empty()) continue;
            if (next.depth >= SceneLoader::kMaxDepth) {
                fail(index, "objects nest deeper than " + std::to_string(SceneLoader::kMaxDepth) + " levels");
            }
            pushItems(*children, index, next.depth + 1);
        }
    }

    // A rotation's quaternion; the last one is kept, as objects of a scene often share a rotation
    // (the same three numbers, to the bit, give the same quaternion).
    platform::Quat rotationOf(const platform::Vec3& euler) {
        if (std::memcmp(&euler, &lastEuler_, sizeof euler) != 0) {
            lastEuler_ = euler;
            lastRotation_ = platform::fromEuler(euler);
        }
        return lastRotation_;
    }

    // An object's keys, in key order (the order in which they are read).
    enum NodeKey : int { kActive, kChildren, kComponents, kName, kPosition, kRotation, kScale, kTag, kTemplate, kNodeKeys, kUnknownKey = -1 };

    static constexpr std::string_view kNodeKeyNames[kNodeKeys] = {"active", "children", "components", "name", "position",
                                                                  "rotation", "scale", "tag", "template"};

    // The key's place among an object's keys, told apart by length, then compared whole.
    [[gnu::always_inline]] static int nodeKey(std::string_view key) {
        switch (key.size()) {
            case 3: return isWord(key, "tag") ? kTag : kUnknownKey;
            case 4: return isWord(key, "name") ? kName : kUnknownKey;
            case 5: return isWord(key, "scale") ? kScale : kUnknownKey;
            case 6: return isWord(key, "active") ? kActive : kUnknownKey;
            case 8:
                return isWord(key, "position") ? kPosition
                       : isWord(key, "rotation") ? kRotation
                       : isWord(key, "children") ? kChildren
                       : isWord(key, "template") ? kTemplate
                                                 : kUnknownKey;
            case 10: return isWord(key, "components") ? kComponents : kUnknownKey;
            default: return kUnknownKey;
        }
    }

    // Reads one object's own settings; returns its list of children, if it has one. One walk over
    // its members finds each key's value; a file with a key given twice or a key no object takes
    // is refused as a walk in key order would first find it.
    std::optional<json> readNode(const json& object, std::int32_t parent) {
        if (!object.is_object()) {
            fail(kNoNode, "expected an object in the list of " +
                              (parent >= 0 ? "children of '" + pathOf(parent) + "'" : std::string("objects")));
        }
        // Each key's value where it sits on the tape, for the keys in `present`.
        const std::uint64_t* slots[kNodeKeys];
        unsigned present = 0;
        bool repeated = false, unknown = false;
        object.eachMember([&](std::string_view key, const json& value) {
            const int k = nodeKey(key);
            if (k == kUnknownKey) {
                unknown = true;
                return;
            }
            const unsigned bit = 1u << k;
            repeated |= (present & bit) != 0;
            present |= bit;
            slots[k] = value.word();  // of a key given twice, the last (the one messages name)
        });
        const JsonTape* tape = object.tape();
        const bool named = (present & (1u << kName)) != 0 && json(slots[kName], tape).is_string();
        const std::string_view name = named ? json(slots[kName], tape).textOfString() : std::string_view();
        if (name.empty()) fail(parent, "an object needs a non-empty \"name\"");
        const auto index = static_cast<std::int32_t>(doc_.nodes.size());
        NodeDoc& created = doc_.nodes.emplace_back();
        created.name.assign(name);
        created.parent = parent;
        if (std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == ':'; })) {
            fail(index, "an object's name cannot hold '/' or ':'");
        }
        if (repeated || unknown) checkKeys(object, index, "");
        sources_.push_back((present & (1u << kComponents)) != 0 ? std::optional<json>(json(slots[kComponents], tape)) : std::nullopt);
        joinPathGroup(parent, name, index);
        std::optional<json> children;
        if (unknown) {
            for (const auto& [key, value] : sortedMembers(object)) {
                const int k = nodeKey(key);
                if (k == kUnknownKey) fail(index, "unknown key '" + shown(key) + "'");
                readNodeKey(created, index, k, key, value, children);
            }
        } else {
            for (unsigned left = present; left != 0; left &= left - 1) {
                const int k = std::countr_zero(left);
                readNodeKey(created, index, k, kNodeKeyNames[k], json(slots[k], tape), children);
            }
        }
        return children;
    }

    // One key of the object `node`, doc_.nodes[index].
    [[gnu::always_inline]] void readNodeKey(NodeDoc& node, std::int32_t index, int k, std::string_view key, const json& value,
                                            std::optional<json>& children) {
        const Label label{"", &key};
        switch (k) {
            case kName:
            case kComponents: break;
            case kTag:
                if (!value.is_string()) fail(index, label.text() + ": expected a text, got " + excerpt(value));
                node.tag.assign(value.text());
                break;
            case kActive:
                if (!value.is_boolean()) fail(index, label.text() + ": expected true or false, got " + excerpt(value));
                node.active = value.boolean();
                break;
            case kTemplate:
                if (!value.is_boolean()) fail(index, label.text() + ": expected true or false, got " + excerpt(value));
                node.isTemplate = value.boolean();
                break;
            // Three numbers read in place; vec3() says what is wrong with any other value.
            case kPosition:
                if (readVec3(value, node.position) != FloatRead::Ok) vec3(index, label, value);
                break;
            case kRotation: {
                platform::Vec3 euler{0.0f};
                if (readVec3(value, euler) != FloatRead::Ok) vec3(index, label, value);
                node.rotation = rotationOf(euler);
                break;
            }
            case kScale:
                if (readVec3(value, node.scale) != FloatRead::Ok) vec3(index, label, value);
                break;
            case kChildren:
                if (!value.is_array()) fail(index, label.text() + ": expected a list, got " + excerpt(value));
                children = value;
                break;
            default: break;
        }
    }

    // Objects that share a path form one group: a group is its parent group (kNoGroup for the
    // scene) and a name, as the parsed file holds it. A reference path walks the groups, one step
    // a name, so a lookup costs the length of its path and no path is ever built to look one up.
    // Groups are found by parent group and name in an open-addressed table of group indices, which
    // allocates nothing per group.
    static constexpr std::int32_t kNoGroup = -1;
    static constexpr std::int32_t kEmptySlot = -2;
    struct PathGroup {
        std::int32_t parent;    // its parent group
        std::string_view name;  // its last name
        std::int32_t node;      // the first object on the path
        std::int32_t count;     // how many objects share it
        std::uint64_t hash;     // nameHash(name)
    };

    // The slot that holds the group of `parent` and `name` (whose nameHash() is `hash`), or the
    // empty slot where it would go.
    std::size_t groupSlot(std::int32_t parent, std::string_view name, std::uint64_t hash) const {
        const std::size_t mask = groupSlots_.size() - 1;
        const std::uint64_t mixed = hash ^ static_cast<std::uint64_t>(parent + 1) * 0x9E3779B97F4A7C15u;
        std::size_t at = static_cast<std::size_t>(mixed ^ (mixed >> 29)) & mask;
        for (;; at = (at + 1) & mask) {
            const std::int32_t group = groupSlots_[at];
            if (group == kEmptySlot) return at;
            const PathGroup& candidate = groups_[static_cast<std::size_t>(group)];
            if (candidate.hash == hash && candidate.parent == parent && sameText(candidate.name, name)) return at;
        }
    }

    // The group of `parent` and `name`, or kEmptySlot when no object has that path.
    std::int32_t findGroup(std::int32_t parent, std::string_view name, std::uint64_t hash) const {
        return groupSlots_.empty() ? kEmptySlot : groupSlots_[groupSlot(parent, name, hash)];
    }

    void joinPathGroup(std::int32_t parent, std::string_view name, std::int32_t node) {
        const std::int32_t parentGroup = parent >= 0 ? nodeGroups_[static_cast<std::size_t>(parent)] : kNoGroup;
        // At most half full, so that every probe ends soon at an empty slot.
        if (2 * (groups_.size() + 1) > groupSlots_.size()) {
            groupSlots_.assign(std::max<std::size_t>(64, 2 * groupSlots_.size()), kEmptySlot);
            for (std::size_t g = 0; g < groups_.size(); ++g) {
                groupSlots_[groupSlot(groups_[g].parent, groups_[g].name, groups_[g].hash)] = static_cast<std::int32_t>(g);
            }
        }
        const std::uint64_t hash = nameHash(name);
        std::int32_t& slot = groupSlots_[groupSlot(parentGroup, name, hash)];
        if (slot == kEmptySlot) {
            slot = static_cast<std::int32_t>(groups_.size());
            groups_.push_back({parentGroup, name, node, 0, hash});
        }
        ++groups_[static_cast<std::size_t>(slot)].count;
        nodeGroups_.push_back(slot);
    }

    // The object a reference path names.
    std::int32_t resolve(std::int32_t where, const std::string& field, std::string_view path) {
        std::int32_t group = kNoGroup;
        std::size_t start = 0;
        // References made one after another often share a parent: the last parent path resolved
        // is kept with its group, so that only the last name of such a path is looked for.
        std::size_t lastSlash = path.size();
        while (lastSlash > 0 && path[lastSlash - 1] != '/') --lastSlash;
        if (lastSlash > 0 && lastParentGroup_ >= 0 && sameText(path.substr(0, lastSlash - 1), lastParent_)) {
            group = lastParentGroup_;
            start = lastSlash;
        }
        std::uint64_t hash = kNameHashStart;
        for (std::size_t at = start;; ++at) {
            if (at < path.size() && path[at] != '/') {
                hash = nameHashStep(hash, path[at]);
                continue;
            }
            group = findGroup(group, path.substr(start, at - start), hash);
            if (group == kEmptySlot) fail(where, field + ": path '" + shown(path) + "' names no object");
            if (at == path.size()) break;
            if (at + 1 == lastSlash) {
                lastParent_.assign(path.substr(0, at));
                lastParentGroup_ = group;
            }
            start = at + 1;
            hash = kNameHashStart;
        }
        const PathGroup& found = groups_[static_cast<std::size_t>(group)];
        // A path shared by two objects is known, as ambiguous.
        if (found.count > 1) fail(where, field + ": path '" + shown(path) + "' names more than one object");
        return found.node;
    }

    bool nodeHas(std::int32_t node, const platform::RefTarget& target) {
        if (target.namesObject) return true;
        for (const auto& component : doc_.componentsOf(doc_.nodes[static_cast<std::size_t>(node)])) {
            if (classAccepts(component.behaviour ? *component.behaviour : component.engineKind->info, target)) return true;
        }
        return false;
    }

    // Whether a handle of the target takes a component of the class. The answer, a cast of the
    // class's prototype, is the same for every component of the class, so the last few are kept.
    bool classAccepts(const platform::ClassInfo& info, const platform::RefTarget& target) {
        for (const Accepted& known : accepted_) {
            if (known.info == &info && known.accepts == target.accepts) return known.result;
        }
        Accepted& added = accepted_[nextAccepted_];
        nextAccepted_ = (nextAccepted_ + 1) % accepted_.size();
        added = {&info, target.accepts, target.accepts(*info.prototype)};
        return added.result;
    }

    std::string targetName(const platform::RefTarget& target) const {
        // Besides naming the type in messages, this is the text that a "#kind" at the end of a
        // reference must equal, so changing it changes what files are accepted.
        if (const auto* info = registry_.find(*target.type)) return info->name;
        return platform::typeNameOf(*target.type);
    }

    PendingRef readRef(std::int32_t where, const std::string& field, const json& value, const platform::RefTarget& target) {
        if (value.is_null()) return {-1, &target};
        if (!value.is_string()) fail(where, field + ": expected " + platform::kindName(platform::ValueKind::Ref) + ", got " + excerpt(value));
        std::string_view path = value.text();
        if (const auto hash = path.find('#'); hash != std::string_view::npos) {
            const std::string_view kind = path.substr(hash + 1);
            path = path.substr(0, hash);
            if (kind != targetName(target)) {
                fail(where, field + ": names a " + shown(kind) + " where a " + targetName(target) + " is expected");
            }
        }
        const std::int32_t node = resolve(where, field, path);
        // Components of the target may come later in the file; checked once all are read.
        // Fields of one kind read one after another share their label.
        if (checkLabels_.empty() || checkLabels_.back() != field) checkLabels_.push_back(field);
        pendingChecks_.push_back({where, checkLabels_.size() - 1, path, node, &target});
        return {node, &target};
    }

    // An asset field: the name of an entry of one of the file's tables, or null for none.
    template <typename Asset>
    PendingValue readAsset(std::int32_t where, const std::string& field, const json& value,
                           const std::map<std::string, std::shared_ptr<Asset>, std::less<>>& table, platform::ValueKind kind,
                           const char* what) const {
        if (value.is_null()) return {std::shared_ptr<Asset>()};
        if (!value.is_string()) fail(where, field + ": expected " + platform::kindName(kind) + ", got " + excerpt(value));
        const auto it = table.find(value.text());
        if (it == table.end()) fail(where, field + ": no " + what + " named '" + shown(value.get<std::string>()) + "' in this file");
        return {it->second};
    }

    // A value of the kind; `expected`, when given, says what the field takes in messages, and
    // `itemsLabel` names a list's items ("Button onClick" for "Button onClick[0]"; the field's label else).
    PendingValue readValue(std::int32_t where, const std::string& field, const json& value, platform::ValueKind kind,
                           const platform::ValueType& type, const char* expected = nullptr, const std::string* itemsLabel = nullptr) {
        using platform::ValueKind;
        auto wrong = [&]() {
            fail(where, field + ": expected " + std::string(expected ? expected : platform::kindName(kind)) + ", got " + excerpt(value));
        };
        switch (kind) {
            case ValueKind::Int: {
                if (!value.is_number_integer()) wrong();
                if (!fitsInt32(value)) {
                    if (expected) wrong();
                    fail(where, field + ": " + excerpt(value) + " does not fit a 32-bit integer");
                }
                return {static_cast<std::int32_t>(value.integer())};
            }
            case ValueKind::Float:
                return {number(where, Label{field}, value, expected ? expected : platform::kindName(kind))};
            case ValueKind::Bool:
                if (!value.is_boolean()) wrong();
                return {value.get<bool>()};
            case ValueKind::Text:
                if (!value.is_string()) wrong();
                return {value.get<std::string>()};
            case ValueKind::Vector3:
                return {vec3(where, Label{field}, value, expected ? expected : platform::kindName(kind))};
            case ValueKind::Ref:
                return {readRef(where, field, value, type.ref)};
            case ValueKind::List: {
                if (!value.is_array()) wrong();
                std::vector<PendingValue> items;
                items.reserve(value.size());
                for (const json& item : value) {
                    items.push_back(readValue(where, (itemsLabel ? *itemsLabel : field) + "[" + std::to_string(items.size()) + "]", item, type.element, type));
                }
                return {std::move(items)};
            }
            case ValueKind::StateMachine:
                return readAsset(where, field, value, assets_.animators, kind, "animator");
            case ValueKind::Material:
                return readAsset(where, field, value, assets_.materials, kind, "material");
            case ValueKind::Texture:
                return readAsset(where, field, value, assets_.textures, kind, "texture");
            case ValueKind::Event: {
                if (!value.is_array()) wrong();
                PendingEvent event;
                for (const json& handler : value) {
                    event.handlers.push_back(
                        readHandler(where, (itemsLabel ? *itemsLabel : field) + "[" + std::to_string(event.handlers.size()) + "]", handler));
                }
                return {std::move(event)};
            }
            case ValueKind::None: break;
        }
        wrong();
        return {};
    }

    // The keys a component of one class takes, in key order: "enabled", "type" and its fields (a
    // behaviour's) or settings (an engine component's), each with what messages call it. Built once
    // a class for the whole file, so that a component's keys are found in one walk over it and
    // no label is built for a value read without error.
    struct ComponentKey {
        enum Role { kType, kEnabled, kField } role = kField;
        std::string_view name;
        const platform::FieldInfo* field = nullptr;
        const RecordShape* records = nullptr;  // an engine component's list of records
        std::string label;                     // "behaviour 'Marker' field 'note'", "TextLabel 'text'"
        std::string items;                     // what an engine setting's items are called: "TextLabel text"
    };
    struct ComponentKeys {
        std::vector<ComponentKey> keys;  // in key order
        // Each key's place by a hash of its length and end bytes: kNoKey where no key has that
        // hash, kSeveralKeys where more than one has it (those are looked for one by one).
        static constexpr int kNoKey = -1;
        static constexpr int kSeveralKeys = -2;
        static constexpr std::size_t kHashes = 128;
        std::array<int, kHashes> byHash{};
        std::vector<KnownText> names;  // the keys' names, in the order of `keys`
        std::uint64_t typeBit = 0;       // the bit of "type" among the first 64 keys'
        // The keys of the last component of the class whose keys it takes, each once (see
        // readComponent()); their texts lie in the file being read.
        static constexpr std::size_t kShapeKeys = 16;
        struct Shape {
            std::size_t count = 0;
            std::uint64_t seen = 0;  // the bits of the keys' places
            std::array<KnownText, kShapeKeys> keys;
            std::array<std::uint8_t, kShapeKeys> ranks{};
        } lastShape;

        [[gnu::always_inline]] static std::size_t hashOf(std::string_view key) {
            return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back())) % kHashes;
        }
        void index() {
            byHash.fill(kNoKey);
            for (const ComponentKey& key : keys) names.emplace_back(key.name);
            for (std::size_t k = 0; k < keys.size() && k < 64; ++k) {
                if (keys[k].role == ComponentKey::kType) typeBit = std::uint64_t{1} << k;
            }
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (keys[k].name.empty()) continue;
                int& slot = byHash[hashOf(keys[k].name)];
                slot = slot == kNoKey ? static_cast<int>(k) : kSeveralKeys;
            }
        }
        // The key's place, or -1 when the class takes no such key.
        [[gnu::always_inline]] int find(std::string_view key) const {
            if (!key.empty()) {
                const int slot = byHash[hashOf(key)];
                if (slot == kNoKey) return -1;
                if (slot >= 0) return names[static_cast<std::size_t>(slot)].matches(key) ? slot : -1;
            }
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (names[k].matches(key)) return static_cast<int>(k);
            }
            return -1;
        }
    };

    struct Accepted {
        const platform::ClassInfo* info = nullptr;
        bool (*accepts)(const platform::Component&) = nullptr;
        bool result = false;
    };
    std::array<Accepted, 4> accepted_{};  // see classAccepts()
    std::size_t nextAccepted_ = 0;

    struct TypeSeen {
        KnownText type;
        const platform::ClassInfo* info = nullptr;
        const ComponentKind* kind = nullptr;
        ComponentKeys* keys = nullptr;  // null for a type that names nothing
    };

    ComponentKeys& componentKeys(const platform::ClassInfo& info, const ComponentKind* kind) {
        auto [at, added] = componentKeys_.try_emplace(&info);
        if (!added) return at->second;
        std::vector<ComponentKey>& keys = at->second.keys;
        const std::string prefix = kind ? info.name + " " : std::string();
        auto enabledLabel = [&] { return kind ? prefix + "'enabled'" : "behaviour '" + info.name + "' 'enabled'"; };
        keys.push_back({ComponentKey::kType, "type", nullptr, nullptr, {}, {}});
        keys.push_back({ComponentKey::kEnabled, "enabled", nullptr, nullptr, enabledLabel(), {}});
        for (const platform::FieldInfo& field : info.fields) {
            const std::string_view name = field.name;
            if (std::any_of(keys.begin(), keys.end(), [&](const ComponentKey& key) { return key.name == name; })) continue;
            ComponentKey key{ComponentKey::kField, name, &field, kind ? kind->recordsOf(name) : nullptr, {}, {}};
            if (kind) {
                key.label = prefix + "'" + shown(name) + "'";
                key.items = prefix + shown(name);
            } else {
                key.label = "behaviour '" + info.name + "' field '" + shown(name) + "'";
            }
            keys.push_back(std::move(key));
        }
        std::stable_sort(keys.begin(), keys.end(), [](const ComponentKey& x, const ComponentKey& y) { return x.name < y.name; });
        at->second.index();
        return at->second;
    }

    // The behaviour class or engine component kind a component's "type" names, with its keys
    // (neither when it names none); the last two types met are kept, as components of a few types
    // alternate.
    const TypeSeen& classOfType(std::string_view type) {
        for (const TypeSeen& seen : typesSeen_) {
            if (seen.keys && seen.type.matches(type)) return seen;
        }
        TypeSeen found{KnownText(type), registry_.find(type), nullptr, nullptr};
        if (!found.info) found.kind = componentKinds().find(type);
        if (!found.info && !found.kind) {
            unknownType_ = found;
            return unknownType_;
        }
        found.keys = &componentKeys(found.info ? *found.info : found.kind->info, found.kind);
        typesSeen_[1] = typesSeen_[0];
        typesSeen_[0] = found;
        return typesSeen_[0];
    }

    void readComponents(std::int32_t where, const std::optional<json>& list) {
        if (!list) return;
        if (!list->is_array()) fail(where, "'components': expected a list, got " + excerpt(*list));
        NodeDoc& node = doc_.nodes[static_cast<std::size_t>(where)];
        node.firstComponent = static_cast<std::uint32_t>(doc_.components.size());
        for (const json& component : *list) {
            readComponent(where, component);
            ++node.componentCount;
        }
    }

    // One walk over a component's members finds its type and each key's place among its class's
    // keys; a file with a key given twice or one the class does not take is refused as a walk in
    // key order would first find it. Fields and settings are read, and set, in key order.
    void readComponent(std::int32_t where, const json& component) {
        // The members in file order, each key with its value's word, read once off the tape (a
        // component of more members than this is read off the tape again, the long way).
        struct Listed {  // plain pointers, so that the list is not filled before use
            const char* key;
            std::size_t size;
            const std::uint64_t* value;
        };
        constexpr std::size_t kListed = ComponentKeys::kShapeKeys;
        Listed listed[kListed];
        std::size_t count = 0;
        // Of a "type" given twice, the last (the one messages name).
        const std::uint64_t* type = nullptr;
        const JsonTape* tape = component.tape();
        component.eachMember([&](std::string_view key, const json& value) {
            if (isWord(key, "type")) type = value.word();
            if (count < kListed) listed[count] = {key.data(), key.size(), value.word()};
            ++count;
        });
        if (!type || !json(type, tape).is_string()) fail(where, "each component needs a \"type\"");
        const std::string_view typeName = json(type, tape).textOfString();
        const TypeSeen& seenType = classOfType(typeName);
        const platform::ClassInfo* const info = seenType.info;
        const ComponentKind* const kind = seenType.kind;
        if (!seenType.keys) {
            if (component.repeatedKey()) checkKeys(component, where, "component '" + shown(typeName) + "'");
            fail(where, "unknown component type '" + shown(typeName) + "'");
        }
        ComponentKeys& keys = *seenType.keys;
        const bool masked = keys.keys.size() <= 64 && count <= kListed;
        std::uint64_t seen = 0;
        bool repeated = false, unknown = false;
        // Each key's value where it sits on the tape, by the key's place among the class's keys.
        const std::uint64_t* byRank[64];
        // Components of a class mostly give the same keys in the same order: the last such list
        // of keys the class met, each key's place found once for them all.
        ComponentKeys::Shape& shape = keys.lastShape;
        bool sameShape = masked && shape.count == count;
        for (std::size_t m = 0; sameShape && m < count; ++m) sameShape = shape.keys[m].matches(std::string_view(listed[m].key, listed[m].size));
        if (sameShape) {
            seen = shape.seen;
            for (std::size_t m = 0; m < count; ++m) byRank[shape.ranks[m]] = listed[m].value;
        } else if (masked) {
            for (std::size_t m = 0; m < count; ++m) {
                const int rank = keys.find(std::string_view(listed[m].key, listed[m].size));
                if (rank < 0) {
                    unknown = true;
                    continue;
                }
                const std::uint64_t bit = std::uint64_t{1} << rank;
                repeated |= (seen & bit) != 0;
                seen |= bit;
                byRank[rank] = listed[m].value;
                shape.ranks[m] = static_cast<std::uint8_t>(rank);
            }
            // A list of keys each of which the class takes once is kept for the components after.
            shape.count = repeated || unknown ? 0 : count;
            shape.seen = seen;
            for (std::size_t m = 0; m < shape.count; ++m) shape.keys[m] = KnownText(std::string_view(listed[m].key, listed[m].size));
        }
        if ((!masked || repeated || unknown) && component.repeatedKey()) checkKeys(component, where, "component '" + shown(typeName) + "'");
        ComponentDoc& doc = doc_.components.emplace_back();
        doc.behaviour = info;
        doc.engineKind = info ? nullptr : kind;
        doc.firstField = static_cast<std::uint32_t>(doc_.fields.size());
        if (masked && !unknown) {
            // Each key once: its place among the class's keys is its key order. The type is read.
            for (std::uint64_t left = seen & ~keys.typeBit; left != 0; left &= left - 1) {
                const auto rank = static_cast<std::size_t>(std::countr_zero(left));
                readComponentKey(where, keys.keys[rank], json(byRank[rank], tape), doc);
            }
        } else {
            members_.clear();
            for (const auto& member : component.items()) members_.push_back({member, keys.find(member.key())});
            std::stable_sort(members_.begin(), members_.end(), [](const Member& x, const Member& y) { return x.member.key() < y.member.key(); });
            for (const Member& m : members_) {
                const std::string_view key = m.member.key();
                if (m.rank < 0) {
                    fail(where, info ? "behaviour '" + info->name + "' has no field '" + shown(key) + "'"
                                     : kind->info.name + " has no setting '" + shown(key) + "'");
                }
                readComponentKey(where, keys.keys[static_cast<std::size_t>(m.rank)], m.member.value(), doc);
            }
        }
        if (!info && kind->check) {
            // Settings that depend on each other are checked on a component that holds them.
            const platform::ComponentPtr built = kind->make();
            for (const auto& [setting, value] : doc_.fieldsOf(doc)) setting->set(*built, plainValue(value));
            const std::string error = kind->check(*built, [&](std::string_view key) { return component.contains(key); }, shown);
            if (!error.empty()) fail(where, error);
        }
    }

    // One key of a component: a plain value or a reference of a field that accepts any goes
    // straight into its slot; anything else is read by readSetting().
    [[gnu::always_inline]] void readComponentKey(std::int32_t where, const ComponentKey& key, const json& value, ComponentDoc& doc) {
        if (key.role == ComponentKey::kField && !key.records && !key.field->accepts) {
            const platform::FieldInfo& field = *key.field;
            const auto put = [&](auto&& plain) {
                doc_.fields.emplace_back(std::piecewise_construct, std::forward_as_tuple(&field),
                                         std::forward_as_tuple(std::forward<decltype(plain)>(plain)));
            };
            if (readPlain(field.type.kind, value, put)) {
                ++doc.fieldCount;
                return;
            }
            if (field.type.kind == platform::ValueKind::Ref) {
                put(readRef(where, key.label, value, field.type.ref));
                ++doc.fieldCount;
                return;
            }
        }
        readSetting(where, key, value, doc);
    }

    // A value readComponentKey() does not read itself: the type, "enabled", a value of another
    // kind or of a field with accepted values, or a plain one it refused, which is read again here
    // to say what is wrong with it.
    void readSetting(std::int32_t where, const ComponentKey& key, const json& value, ComponentDoc& doc) {
        switch (key.role) {
            case ComponentKey::kType: return;
            case ComponentKey::kEnabled:
                if (!value.is_boolean()) fail(where, key.label + ": expected true or false, got " + excerpt(value));
                doc.enabled = value.boolean();
                return;
            case ComponentKey::kField: break;
        }
        const platform::FieldInfo& field = *key.field;
        // The value is read before its slot is taken: reading it adds nothing to the scene's fields.
        PendingValue read = !doc.engineKind ? readField(where, key.label, nullptr, value, field)
                            : key.records   ? readRecords(where, key.label, key.items, value, *key.records)
                                            : readField(where, key.label, &key.items, value, field);
        doc_.fields.emplace_back(&field, std::move(read));
        ++doc.fieldCount;
        if (doc.engineKind && !key.records && field.type.kind == platform::ValueKind::StateMachine) {
            if (const auto* controller = std::get_if<std::shared_ptr<const platform::AnimatorController>>(&doc_.fields.back().second.data);
                controller && *controller) {
                pendingEventChecks_.push_back({where, key.label, *controller});
            }
        }
    }

    HandlerDoc readHandler(std::int32_t where, const std::string& label, const json& handler) {
        if (!handler.is_object()) fail(where, label + ": expected an object with \"target\", \"behaviour\" and \"op\"");
        checkKeys(handler, where, label);
        for (const auto& [key, value] : handler.items()) {
            if (key != "target" && key != "behaviour" && key != "op" && key != "arg") fail(where, label + ": unknown key '" + shown(key) + "'");
        }
        // These three are required and must be texts; "arg" is left out because the operation
        // decides below whether there may be one.
        for (const char* key : {"target", "behaviour", "op"}) {
            if (!handler.contains(key) || !handler[key].is_string()) fail(where, label + ": \"" + key + "\" must be a text");
        }
        HandlerDoc h;
        // Paths can be resolved right away, as the whole object tree is known. Whether the target
        // carries the behaviour has to wait for checkTargets.
        h.node = resolve(where, label, handler["target"].get<std::string>());
        const std::string className = handler["behaviour"].get<std::string>();
        h.behaviour = registry_.find(className);
        if (!h.behaviour) fail(where, label + ": unknown behaviour '" + shown(className) + "'");
        const std::string opName = handler["op"].get<std::string>();
        h.op = h.behaviour->op(opName);
        if (!h.op) fail(where, label + ": behaviour '" + shown(className) + "' has no operation '" + shown(opName) + "'");
        const auto arg = handler.find("arg");
        // An argument must be present exactly when the operation takes one; for an operation
        // without, even a null "arg" is refused.
        if (h.op->arg.kind == platform::ValueKind::None) {
            if (arg != handler.end()) fail(where, label + ": operation '" + shown(opName) + "' takes no argument");
        } else {
            if (arg == handler.end()) fail(where, label + ": operation '" + shown(opName) + "' needs an argument: " + platform::kindName(h.op->arg.kind));
            // Goes through readValue like any field, so a reference given as an argument is queued
            // for its own check as well.
            h.arg = readValue(where, label + " arg", *arg, h.op->arg.kind, h.op->arg);
        }
        pendingHandlers_.push_back({where, label, handler["target"].get<std::string>(), h.node, h.behaviour});
        return h;
    }

    // A field or setting's value, and whether the field accepts it.
    PendingValue readField(std::int32_t where, const std::string& label, const std::string* items, const json& value,
                           const platform::FieldInfo& field) {
        PendingValue read = readValue(where, label, value, field.type.kind, field.type,
                                      field.expected.empty() ? nullptr : field.expected.c_str(), items);
        // The field's rule sees the value before the scene exists: handles and events are empty,
        // so it can judge numbers, texts and lengths but not what a reference leads to.
        if (field.accepts && !field.accepts(plainValue(read))) fail(where, label + ": expected " + field.expected + ", got " + excerpt(value));
        return read;
    }

    // An engine component's settings, as its kind's table lists them.
    // A list of records: each an object of the shape's keys, the required one among them.
    PendingValue readRecords(std::int32_t where, const std::string& label, const std::string& items, const json& value,
                             const RecordShape& shape) {
        if (!value.is_array()) fail(where, label + ": expected a list of " + shape.what + "s, got " + excerpt(value));
        std::vector<PendingValue> records;
        for (const json& record : value) {
            const std::string at = items + "[" + std::to_string(records.size()) + "]";
            if (!record.is_object() || !record.contains(shape.required)) {
                fail(where, at + ": expected an object with a \"" + shape.required + "\", got " + excerpt(record));
            }
            checkKeys(record, where, at);
            std::vector<PendingValue> values(shape.fields.size());
            const std::string prefix = at + " ";
            for (const auto& entry : record.items()) {
                const std::string_view key = entry.key();
                std::size_t k = 0;
                while (k < shape.fields.size() && shape.fields[k].name != key) ++k;
                if (k == shape.fields.size()) fail(where, at + ": unknown key '" + shown(key) + "'");
                values[k] = readField(where, Label{prefix, &key}.text(), nullptr, entry.value(), shape.fields[k]);
            }
            records.push_back({std::move(values)});
        }
        return {std::move(records)};
    }

    // Checks what could only be checked once every component was read.
    void checkTargets() {
        for (const auto& check : pendingChecks_) {
            if (!nodeHas(check.node, *check.target)) {
                fail(check.where, checkLabels_[check.label] + ": object '" + shown(check.path) + "' has no " + targetName(*check.target));
            }
        }
        for (const auto& check : pendingHandlers_) {
            bool found = false;
            for (const auto& component : doc_.componentsOf(doc_.nodes[static_cast<std::size_t>(check.node)])) found |= component.behaviour == check.behaviour;
            if (!found) fail(check.where, check.label + ": object '" + shown(check.path) + "' has no " + check.behaviour->name);
        }
        // A state machine's events name operations, without argument, of the behaviours on its object.
        for (const auto& check : pendingEventChecks_) {
            for (const auto& state : check.controller->states) {
                for (const auto& event : state.events) {
                    bool found = false;
                    for (const auto& component : doc_.componentsOf(doc_.nodes[static_cast<std::size_t>(check.node)])) {
                        const platform::OpInfo* op = component.behaviour ? component.behaviour->op(event.op) : nullptr;
                        found |= op && op->arg.kind == platform::ValueKind::None;
                    }
                    if (!found) {
                        fail(check.node, check.label + ": animator '" + shown(check.controller->name) + "' state '" + shown(state.name) +
                                             "' event '" + shown(event.op) + "': no behaviour on this object has an operation '" +
                                             shown(event.op) + "' without argument");
                    }
                }
            }
        }
    }

private:
    struct TargetCheck {
        std::int32_t where;
        std::size_t label;      // what messages call the field, in checkLabels_
        std::string_view path;  // in the file's text, which outlives the check
        std::int32_t node;
        const platform::RefTarget* target;
    };
    struct EventCheck {
        // Here the object that holds the component is also the one whose behaviours are searched.
        std::int32_t node;
        std::string label;
        std::shared_ptr<const platform::AnimatorController> controller;
    };
    struct HandlerCheck {
        std::int32_t where;
        std::string label, path;
        std::int32_t node;
        const platform::ClassInfo* behaviour;
    };

    const platform::Registry& registry_;
    std::string_view file_;
    SceneDoc doc_;
    std::unordered_map<const platform::ClassInfo*, ComponentKeys> componentKeys_;  // by class, see componentKeys()
    TypeSeen typesSeen_[2];
    TypeSeen unknownType_;  // the last type met that names nothing
    struct Member {
        JsonMember member;
        int rank;  // its place among its class's keys; -1 for a key the class does not take
    };
    std::vector<Member> members_;  // the members of the component being read
    platform::Vec3 lastEuler_{0.0f};
    platform::Quat lastRotation_ = platform::fromEuler(platform::Vec3(0.0f));
    struct Pending {
        json object;
        std::int32_t parent;
        int depth;
    };
    std::vector<Pending> stack_;                   // the objects of the tree still to be read
    std::vector<std::optional<json>> sources_;     // each object's "components", if it has them
    std::vector<PathGroup> groups_;
    std::vector<std::int32_t> groupSlots_;  // a power of two of them, kEmptySlot or a group
    std::vector<std::int32_t> nodeGroups_;  // each object's group, in the order of doc_.nodes
    std::string lastParent_;                // the parent path of the last reference resolved, and its group
    std::int32_t lastParentGroup_ = kNoGroup;
    SceneAssets assets_;  // the file's named assets, handed to the scene once it is checked
    std::vector<EventCheck> pendingEventChecks_;  // engine components given a state machine
    std::vector<TargetCheck> pendingChecks_;
    std::vector<std::string> checkLabels_;
    std::vector<HandlerCheck> pendingHandlers_;

    // The lists that grow with a scene's size, kept by each thread from one check to the next.
    struct Kept {
        std::vector<std::optional<json>> sources;
        std::vector<Pending> stack;
        std::vector<PathGroup> groups;
        std::vector<std::int32_t> groupSlots;
        std::vector<std::int32_t> nodeGroups;
        std::vector<TargetCheck> pendingChecks;
        std::size_t groupsBefore = 0;  // the path groups of the last file checked
    };
    static Kept& keptLists() {
        static thread_local Kept kept;
        return kept;
    }
    // Calls `f` with each list that grows with a scene and this thread's kept one of its kind.
    template <typename F>
    void eachKeptList(F&& f) {
        Kept& kept = keptLists();
        f(sources_, kept.sources);
        f(stack_, kept.stack);
        f(groups_, kept.groups);
        f(groupSlots_, kept.groupSlots);
        f(nodeGroups_, kept.nodeGroups);
        f(pendingChecks_, kept.pendingChecks);
    }
};

// "line 3, column 7" of a byte offset.
std::string positionOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first bracket that opens a value deeper than `limit`, skipping strings.
std::size_t offsetBeyondDepth(std::string_view text, std::size_t limit) {
    // Counts brackets without checking that they pair up, since it only serves a text that was
    // already refused for depth. With a limit of 2, `[{"a[":[` gives 7: the bracket at offset 4 is
    // inside a string.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for 0 keeps a stray closing bracket from wrapping the unsigned depth.
            --depth;
        }
    }
    return text.size();
}

// Bytes outside printable ASCII as \xNN, so that a message about broken bytes is itself clean text.
std::string printable(std::string_view text) { return withoutControlBytes(text, true); }

// Finds where and why a text the tree refused is broken, reading it as nlohmann's parser does and
// keeping nothing of it but the keys that lead to the value being read: nlohmann's explanation with
// the byte it stopped at, a number beyond double range, or values nested deeper than the limit
// (refused before they reach any recursive code).
class ErrorFinder {
public:
    // parse gives the same limit to JsonTree, so a text the tree refuses for its depth is refused
    // for its depth here too.
    static constexpr std::size_t kMaxNesting = SceneLoader::kMaxValueNesting;

    explicit ErrorFinder(std::string_view text) : text_(text) {}

    // The parser calls one of these methods for each thing it reads and stops at the first that
    // returns false; plain values are let through unseen.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    // The parser itself refuses a number beyond double range (see parse_error).
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) {  // the interface asks for it; JSON text never holds one
        refusal_ = "binary values have no place in a scene";
        return false;
    }
    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        // Kept after its value has been read, until the next key replaces it; open() copies it for
        // containers.
        key_ = std::move(name);
        hasKey_ = true;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& e) {
        // The count of bytes read so far, so it lies one past the offset of the last byte read.
        byte_ = position;
        if (dynamic_cast<const nlohmann::json::out_of_range*>(&e)) {
            // The parser's own check of a number's range: a number too large for a double.
            const std::size_t start = position >= lastToken.size() ? position - lastToken.size() : 0;
            refusal_ = "the number " + printable(lastToken.substr(0, kExcerptBytes)) + where() + " at " + positionOf(text_, start) +
                       " is beyond the range of a double";
            return false;
        }
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: <explanation>": keep the explanation.
        if (const auto column = what.find("column "); column != std::string::npos) {
            if (const auto colon = what.find(": ", column); colon != std::string::npos) what = what.substr(colon + 2);
        }
        explanation_ = printable(what);
        // nlohmann quotes what it read of the token, a whole string if need be: shown cut, as values are.
        constexpr std::string_view kLastRead = "; last read: '";
        // Cuts only when the quoted token ends the message; if more follows the quote, the text is
        // left as it is.
        if (const auto read = explanation_.find(kLastRead); read != std::string::npos && explanation_.back() == '\'') {
            const std::size_t from = read + kLastRead.size();
            explanation_ = explanation_.substr(0, from) + shown(std::string_view(explanation_).substr(from, explanation_.size() - from - 1)) + "'";
        }
        // What was being read when the parser gave up: the text after the last separator.
        const std::size_t separator = lastToken.find_last_of("[{,: \t\r\n");
        const std::string_view word = std::string_view(lastToken).substr(separator == std::string::npos ? 0 : separator + 1);
        // Chosen so that broken forms of real JSON words stay out: "na" fits "nan" but not a
        // misspelt "nul". The parser gives up at the first wrong byte, so the starts have to be
        // this short.
        for (const std::string_view start : {"N", "I", "-N", "-I", "na", "in", "-in"}) {
            if (!word.empty() && word.starts_with(start)) {
                explanation_ += " (JSON has no NaN or Infinity: a number must be finite)";
                break;
            }
        }
        return false;
    }

    // The error of a text nlohmann refuses; empty for one it reads.
    std::string error() {
        if (nlohmann::json::sax_parse(text_.begin(), text_.end(), this)) return {};
        if (tooDeep_) {
            offset_ = offsetBeyondDepth(text_, kMaxNesting);
            return "values nest deeper than " + std::to_string(kMaxNesting) + " levels at " + positionOf(text_, offset_) +
                   " (objects nest at most " + std::to_string(SceneLoader::kMaxDepth) + " deep)";
        }
        offset_ = byte_ > 0 ? byte_ - 1 : 0;
        if (!refusal_.empty()) return refusal_;
        return "malformed JSON at " + positionOf(text_, offset_) + ": " + explanation_;
    }
    // Where the refused text went wrong, as a byte offset (after error()).
    std::size_t offset() const { return offset_; }

private:
    struct Open {
        bool object;
        bool hasKey;      // whether it sits under a key (it is a member of an object)
        std::string key;  // that key
    };

    bool open(bool object) {
        // Tested before the container is added, so kMaxNesting of them may be open at once and the
        // next one stops the parse.
        if (open_.size() >= kMaxNesting) {
            tooDeep_ = true;
            return false;
        }
        const bool member = !open_.empty() && open_.back().object;
        // The key is saved with the container because key_ moves on. In {"a": [{"b": 1}, 1e999]}
        // key_ is "b" when the large number is met, and only the list's own entry still says "a".
        open_.push_back({object, member && hasKey_, member && hasKey_ ? key_ : std::string()});
        return true;
    }

    bool close() {
        // The parser reports an end only for a container it has started, so there is an entry to
        // remove.
        open_.pop_back();
        return true;
    }

    // " in key 'k'": the key of the innermost object member that holds the value being read.
    std::string where() const {
        // Directly inside an object the key read last belongs to the value. Inside a list the
        // search goes outwards to the first container that has a key, so the number in {"floats":
        // [[1e999]]} is reported under "floats". A list at the root has none, and the result is
        // empty.
        const std::string* key = nullptr;
        if (!open_.empty() && open_.back().object) {
            if (hasKey_) key = &key_;
        } else {
            for (auto it = open_.rbegin(); it != open_.rend() && !key; ++it) {
                if (it->hasKey) key = &it->key;
            }
        }
        return key ? " in key '" + printable(key->substr(0, kExcerptBytes)) + "'" : std::string();
    }

    std::string_view text_;
    std::vector<Open> open_;
    std::string key_;  // the key read last
    bool hasKey_ = false;
    std::string explanation_;
    std::size_t byte_ = 0;
    std::size_t offset_ = 0;
    std::string refusal_;
    bool tooDeep_ = false;
};

// Why a text the tree refused is no scene. nlohmann ends a text at a NUL byte, so it reads the text
// before the first one; a NUL that nothing broken comes before is the file's error.
std::string refusalOf(std::string_view text) {
    const std::size_t nul = text.find('\0');
    ErrorFinder finder(text.substr(0, nul));
    std::string why = finder.error();
    if (nul != std::string_view::npos && (why.empty() || finder.offset() >= nul)) {
        return "a NUL byte (\\x00) at " + positionOf(text, nul) + ": a scene file is text and holds no control bytes";
    }
    return why;
}

}  // namespace

SceneDoc::SceneDoc() {
    if (keptDocListsGone) return;
    takeKept(nodes, keptDocLists.nodes);
    takeKept(components, keptDocLists.components);
    takeKept(fields, keptDocLists.fields);
}

SceneDoc::~SceneDoc() {
    if (keptDocListsGone) return;
    keepList(nodes, keptDocLists.nodes);
    keepList(components, keptDocLists.components);
    keepList(fields, keptDocLists.fields);
}

SceneLoader::SceneLoader(const platform::Registry& registry, std::filesystem::path scenesDir)
    : registry_(registry), scenesDir_(std::move(scenesDir)) {}

// A source added again under the same name replaces the earlier text, and sources are preferred to
// files of that name.
void SceneLoader::addSource(std::string name, std::string text) { sources_[std::move(name)] = std::move(text); }

std::string SceneLoader::nameProblem(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (name.find('/') != std::string_view::npos) return "a name holds no '/'";
    if (name.find("..") != std::string_view::npos) return "a name holds no '..'";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a name holds no control character";
    }
    return {};
}

std::string SceneLoader::quotedName(std::string_view name) { return "'" + withoutControlBytes(name) + "'"; }

bool SceneLoader::exists(std::string_view name) const {
    if (sources_.count(name) > 0) return true;
    std::error_code ec;
    return nameProblem(name).empty() && std::filesystem::is_regular_file(scenesDir_ / (std::string(name) + ".json"), ec);
}

std::string SceneLoader::fileName(std::string_view name) const {
    if (sources_.count(name) > 0) return withoutControlBytes(std::string(name) + ".json");
    return withoutControlBytes((scenesDir_ / (std::string(name) + ".json")).string());
}

std::size_t SceneLoader::size(std::string_view name) const {
    if (const auto it = sources_.find(name); it != sources_.end()) return it->second.size();
    if (!nameProblem(name).empty()) return 0;
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(scenesDir_ / (std::string(name) + ".json"), ec);
    return ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(bytes, kMaxFileBytes));
}

std::unique_ptr<SceneDoc> SceneLoader::read(std::string_view name, std::string& error) const {
    if (const auto it = sources_.find(name); it != sources_.end()) return parse(name, fileName(name), it->second, error);
    // A scene is named, never given as a path: whatever asks for it (a script, a button, a scene
    // event, a delayed load), the file read is one of the scene folder's own.
    if (const std::string problem = nameProblem(name); !problem.empty()) {
        error = "no scene named " + quotedName(name) + ": a scene's name is no path (" + problem + ")";
        return nullptr;
    }
    const std::string file = fileName(name);
    RegularFile read = readRegularFile(scenesDir_ / (std::string(name) + ".json"), kMaxFileBytes);
    if (!read.problem.empty()) {
        error = "no scene named " + quotedName(name) + " (" + file + " cannot be read: " + read.problem + ")";
        return nullptr;
    }
    return parse(name, file, read.text, error);
}

std::unique_ptr<SceneDoc> SceneLoader::parse(std::string_view name, std::string_view file, std::string_view text,
                                             std::string& error) const {
    try {
        JsonTree tree(ErrorFinder::kMaxNesting);
        if (!tree.read(text)) {
            // The fast reader only says no; nlohmann says where and why.
            error = std::string(file) + ": ";
            std::string why = refusalOf(text);
            error += why.empty() ? "cannot be read: the text is not JSON that a scene can hold" : why;
            return nullptr;
        }
        Checker checker(registry_, file);
        return std::make_unique<SceneDoc>(checker.check(name, tree));
    } catch (const SceneError& e) {
        error = e.message;
    } catch (const std::exception& e) {
        // Nothing of the file may escape as an exception: whatever went wrong is this file's error.
        error = std::string(file) + ": cannot be read: " + printable(e.what());
    }
    return nullptr;
}

}  // namespace engine
