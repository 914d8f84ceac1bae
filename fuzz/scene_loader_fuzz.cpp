// Scene files as an attacker writes them, loaded mid-run over a running scene.
// Invariants: a refused file leaves one error line that names the file, says why in clean text of
// bounded size and keeps the running scene; a loaded one replaces the scene and logged no load error.
// The loader's JSON reader (values read straight off simdjson's tape) accepts what nlohmann accepts
// (within the nesting limit, and but for NUL bytes, which it refuses) and reads the same values:
// texts, numbers and their kinds, every member in file order and each found by its key, the last of
// a repeated key; an object that repeats a key says so. A loaded scene held no repeated key. A
// scene read twice reads the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/frame/world.hpp"
#include "engine/scene_file/json_tree.hpp"
#include "fuzz_check.hpp"
#include "fuzz_game.hpp"

namespace {

using cityline::fuzz::require;

// Compares a value the reader read with the one nlohmann read, walking both with a stack.
void requireSame(const engine::JsonValue& ours, const nlohmann::json& theirs) {
    std::vector<std::pair<engine::JsonValue, const nlohmann::json*>> pending{{ours, &theirs}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        switch (b->type()) {
            case nlohmann::json::value_t::null: require(a.is_null(), "null read as null"); break;
            case nlohmann::json::value_t::boolean: require(a.is_boolean() && a.boolean() == b->get<bool>(), "a boolean read the same"); break;
            case nlohmann::json::value_t::number_integer:
                // nlohmann reads "-0" as a signed zero, simdjson as a zero: the same integer either way.
                require(a.is_number_integer() && a.integer() == b->get<std::int64_t>() &&
                            (a.type() == engine::JsonType::Integer || b->get<std::int64_t>() == 0),
                        "a signed integer read the same");
                break;
            case nlohmann::json::value_t::number_unsigned:
                require(a.is_number_unsigned() && a.unsignedInteger() == b->get<std::uint64_t>(), "an unsigned integer read the same");
                break;
            case nlohmann::json::value_t::number_float: {
                const double x = a.number(), y = b->get<double>();
                require(a.type() == engine::JsonType::Float && std::memcmp(&x, &y, sizeof x) == 0, "a float read to the same bits", b->dump());
                break;
            }
            case nlohmann::json::value_t::string: require(a.is_string() && a.text() == b->get_ref<const std::string&>(), "a text read the same"); break;
            case nlohmann::json::value_t::array:
                require(a.is_array() && a.size() == b->size(), "a list of the same length");
                for (std::size_t i = 0; i < b->size(); ++i) pending.emplace_back(a[i], &(*b)[i]);
                break;
            case nlohmann::json::value_t::object: {
                require(a.is_object(), "an object read as an object");
                // Members in file order: as many as nlohmann's keys once each is counted once, and
                // each key found by lookup, holding the value nlohmann kept for it (the last).
                std::set<std::string_view> keys;
                std::size_t members = 0;
                for (const auto& [key, value] : a.items()) {
                    ++members;
                    keys.insert(key);
                    require(b->contains(key), "every key read is one of nlohmann's", std::string(key));
                }
                require(keys.size() == b->size() && members == a.size(), "an object of the same keys");
                require(a.repeatedKey().has_value() == (members != keys.size()), "a repeated key is named exactly when there is one");
                for (const auto& [key, value] : b->items()) {
                    const auto found = a.find(key);
                    require(found != a.end() && found.key() == key && a.contains(key), "every key found by lookup", key);
                    pending.emplace_back(*found, &value);
                    const std::string absent = key + '\x01';
                    require((a.find(absent) == a.end()) == !b->contains(absent), "a key not in the object is not found", absent);
                }
                require(a.find("") == a.end() || b->contains(""), "the empty key is found only when the object holds it");
                break;
            }
            default: require(false, "nlohmann read a kind JSON text cannot hold");
        }
    }
}

// Whether some object of a text nlohmann reads gives a key twice.
bool repeatsAKey(const std::string& text) {
    using Event = nlohmann::json::parse_event_t;
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    const auto parsed = nlohmann::json::parse(
        text,
        [&](int, Event event, nlohmann::json& value) {
            if (event == Event::object_start) open.emplace_back();
            if (event == Event::key) repeated |= !open.back().insert(value.get<std::string>()).second;
            if (event == Event::object_end) open.pop_back();
            return true;
        },
        false);
    return !parsed.is_discarded() && repeated;
}

// The reader against nlohmann on the same bytes.
void requireReadAsNlohmannReads(const std::string& text) {
    engine::JsonTree tree(engine::SceneLoader::kMaxValueNesting);
    const bool ours = tree.read(text);
    const bool theirs = nlohmann::json::accept(text);
    if (!ours) {
        // Refused for its depth alone, or for what nlohmann refuses too.
        return;
    }
    require(theirs, "the reader accepts only what nlohmann accepts");
    requireSame(tree.root(), nlohmann::json::parse(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    requireReadAsNlohmannReads(text);
    engine::EngineConfig config;
    config.scenesDir = "/nonexistent-scenes";
    engine::World world(cityline::fuzz::gameRegistry(), config);
    world.sceneLoader().addSource("Base", R"({"objects": [{"name": "Keep"}]})");
    require(world.loadSceneNow("Base"), "the base scene loads");
    world.sceneLoader().addSource("Fuzz", text);

    // What the loader says on its own, and what the running game does with the same file.
    std::string error;
    const bool readable = world.sceneLoader().read("Fuzz", error) != nullptr;
    require(readable == error.empty(), "a scene is refused exactly when there is an error", error);
    // What a check keeps for the next one on its thread (its lists' memory, its tables' sizes)
    // changes nothing of the next one's result.
    std::string again;
    require((world.sceneLoader().read("Fuzz", again) != nullptr) == readable && again == error, "a scene read twice reads the same", again);

    const std::size_t linesBefore = world.engineLog().lines().size();
    world.loadScene("Fuzz");
    world.step();
    const auto& lines = world.engineLog().lines();
    if (readable) {
        require(world.currentScene() == "Fuzz", "a readable scene replaces the running one");
        require(!repeatsAKey(text), "a scene that gives a key twice in some object is refused");
        for (std::size_t i = linesBefore; i < lines.size(); ++i) {
            require(lines[i].text.rfind("Fuzz.json", 0) != 0, "a loaded scene logged a load error", lines[i].text);
        }
        world.step();
        world.step();
    } else {
        require(error.rfind("Fuzz.json: ", 0) == 0 && error.size() > 11, "a refusal names the file and says why", error);
        // The reader refused nothing that nlohmann reads within the nesting limit.
        require(error.rfind("Fuzz.json: cannot be read: the text is not JSON", 0) != 0, "the reader refuses what nlohmann refuses", error);
        require(cityline::fuzz::validUtf8(error), "a refusal is clean text", error);
        // Names, keys and values are cut to about 40 bytes; a path has at most 256 names.
        require(error.size() < 64 * 1024, "a refusal is bounded in size", error.substr(0, 1000));
        require(world.currentScene() == "Base" && world.find("Keep") != nullptr, "a refused scene keeps the running one");
        require(lines.size() == linesBefore + 1 && lines.back().text == error, "a refusal is one error line", error);
    }
    return 0;
}
