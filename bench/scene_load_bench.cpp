// Loading a 10,000-object scene file over the scene already there (its teardown included, as a scene
// change pays it) against reading and parsing the same file with nlohmann alone, whose tree is freed
// in the same loop, and against reading it and parsing it with simdjson's DOM parser (the parser the
// loader uses, kept from one parse to the next as simdjson advises).
//
// `--count-loads=N`, `--count-parses=N` (nlohmann) and `--count-dom-parses=N` (simdjson) run N of
// one side alone after one warm-up, for `valgrind --tool=callgrind --toggle-collect='*countedRun*'`
// to count their instructions.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/temp_folder.hpp"
#include "engine/core/regular_file.hpp"
#include "engine/frame/world.hpp"
#include "engine/scene_file/json_tree.hpp"
#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace {

constexpr int kObjects = 10000;

class Marker : public platform::Behaviour {
public:
    std::int32_t value = 0;
    float weight = 0.0f;
    std::string note;
    platform::Ref<platform::TextLabel> label;
    static void bind(platform::Binder<Marker>& b) {
        b.field("value", &Marker::value).field("weight", &Marker::weight).field("note", &Marker::note).field("label", &Marker::label);
    }
};

// Groups of ten: a parent with nine children, each with a transform, a label and a behaviour
// whose reference names a label elsewhere in the group.
const std::string& sceneText() {
    static const std::string text = [] {
        std::string t = R"({"objects": [)";
        for (int g = 0; g < kObjects / 10; ++g) {
            if (g) t += ',';
            std::string group = std::to_string(g);
            group.insert(group.begin(), 'g');
            t += R"({"name": ")";
            t += group;
            t += R"(", "tag": "Group", "position": [1, 2, 3], "children": [)";
            for (int i = 0; i < 9; ++i) {
                if (i) t += ',';
                t += R"({"name": "c)";
                t += std::to_string(i);
                t += R"(", "position": [0.5, 1, 1.5], "rotation": [0, 90, 0], "components": [)";
                t += R"({"type": "TextLabel", "text": "hello"}, {"type": "Marker", "value": 7, "weight": 0.5, "note": "x", "label": ")";
                t += group;
                t += "/c";
                t += std::to_string((i + 1) % 9);
                t += R"("}]})";
            }
            t += "]}";
        }
        return t + "]}";
    }();
    return text;
}

// The scene as a file in a folder of its own, as the game's scenes are: a fresh temporary folder
// for each run of the program, removed when it ends, so that two runs never share a file.
const std::filesystem::path& sceneFolder() {
    static const engine::TempFolder folder("cityline-scene-load-bench");
    static const bool written = [] {
        std::ofstream(folder.path() / "Big.json", std::ios::binary) << sceneText();
        return true;
    }();
    (void)written;
    return folder.path();
}

// A world with the scene loaded once, so that every later load replaces it.
struct LoadedWorld {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    LoadedWorld() {
        registry.add<Marker>("Marker");
        engine::EngineConfig config;
        config.scenesDir = sceneFolder();
        world = std::make_unique<engine::World>(registry, config);
    }
    bool load() { return world->loadSceneNow("Big"); }
};

// The baseline's work: the file read and parsed, its tree freed.
void parseOnce(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str());
    benchmark::DoNotOptimize(parsed);
}

void BM_LoadScene(benchmark::State& state) {
    LoadedWorld loaded;
    if (!loaded.load()) state.SkipWithError("scene did not load");
    for (auto _ : state) {
        if (!loaded.load()) state.SkipWithError("scene did not load");
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_BaselineParseOnly(benchmark::State& state) {
    const auto file = sceneFolder() / "Big.json";
    for (auto _ : state) parseOnce(file);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BaselineParseOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true);

// The loader's part of a load: the file read, parsed and checked into a scene document, nothing
// built (what a load costs beyond it is building the objects and tearing down the old ones).
void BM_ReadScene(benchmark::State& state) {
    platform::Registry registry;
    registry.add<Marker>("Marker");
    const engine::SceneLoader loader(registry, sceneFolder());
    for (auto _ : state) {
        std::string error;
        auto doc = loader.read("Big", error);
        if (!doc) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReadScene)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true);

// The reader alone: the file read and parsed into the tree that the checker walks (simdjson's
// parse: the checker reads its values straight off simdjson's tape).
void BM_ReadTree(benchmark::State& state) {
    const auto file = sceneFolder() / "Big.json";
    for (auto _ : state) {
        const engine::RegularFile read = engine::readRegularFile(file, engine::SceneLoader::kMaxFileBytes);
        engine::JsonTree tree(engine::SceneLoader::kMaxValueNesting);
        if (!tree.read(read.text)) state.SkipWithError("the reader refused the file");
        benchmark::DoNotOptimize(tree.root());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true);

// The file read and parsed by simdjson's DOM parser, whose tape is the loader's starting point.
// The baseline's work: the file read and parsed by simdjson's DOM parser; false when it fails.
bool domParseOnce(simdjson::dom::parser& parser, const std::filesystem::path& file) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(file.string()).get(text) != simdjson::SUCCESS) return false;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) return false;
    benchmark::DoNotOptimize(root);
    return true;
}

void BM_BaselineSimdjsonDom(benchmark::State& state) {
    const auto file = sceneFolder() / "Big.json";
    simdjson::dom::parser parser;
    for (auto _ : state) {
        if (!domParseOnce(parser, file)) state.SkipWithError("simdjson could not read or parse the file");
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BaselineSimdjsonDom)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->DisplayAggregatesOnly(true);

// 10,240 objects as chains of `depth` levels, each object with a label that the chain's top
// names by its full path: reading takes time in proportion to the file's size, whatever the depth.
std::string chainsText(int depth) {
    std::string t = R"({"objects": [)";
    for (int chain = 0; chain < 10240 / depth; ++chain) {
        if (chain) t += ',';
        std::string top = std::to_string(chain);
        top.insert(top.begin(), 't');
        std::string path = top;
        for (int level = 1; level < depth; ++level) path += "/a";
        for (int level = 0; level < depth; ++level) {
            t += R"({"name": ")";
            t += level == 0 ? top : std::string("a");
            t += '"';
            t += R"(, "components": [{"type": "TextLabel", "text": "x"})";
            if (level == 0) t += R"(, {"type": "Marker", "label": ")" + path + "\"}";
            t += R"(], "children": [)";
        }
        for (int level = 0; level < depth; ++level) t += "]}";
    }
    return t + "]}";
}

void BM_ReadChains(benchmark::State& state) {
    platform::Registry registry;
    registry.add<Marker>("Marker");
    const engine::SceneLoader loader(registry, sceneFolder());
    const std::string text = chainsText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        auto doc = loader.parse("Chains", "Chains.json", text, error);
        if (!doc) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadChains)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_BaselineParseChains(benchmark::State& state) {
    const std::string text = chainsText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BaselineParseChains)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// The counted part of a counting run, kept out of line so that callgrind can find it.
template <typename Run>
[[gnu::noinline]] bool countedRun(int times, Run&& run) {
    bool ok = true;
    for (int i = 0; i < times; ++i) ok = run() && ok;
    return ok;
}

bool startsWith(const char* arg, const char* prefix, const char*& value) {
    if (std::strncmp(arg, prefix, std::strlen(prefix)) != 0) return false;
    value = arg + std::strlen(prefix);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (startsWith(argv[i], "--count-loads=", value)) {
            LoadedWorld loaded;
            return loaded.load() && countedRun(std::atoi(value), [&] { return loaded.load(); }) ? 0 : 1;
        }
        if (startsWith(argv[i], "--count-dom-parses=", value)) {
            const auto file = sceneFolder() / "Big.json";
            simdjson::dom::parser parser;
            return domParseOnce(parser, file) && countedRun(std::atoi(value), [&] { return domParseOnce(parser, file); }) ? 0 : 1;
        }
        if (startsWith(argv[i], "--count-parses=", value)) {
            const auto file = sceneFolder() / "Big.json";
            parseOnce(file);
            return countedRun(std::atoi(value), [&] {
                       parseOnce(file);
                       return true;
                   })
                       ? 0
                       : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
