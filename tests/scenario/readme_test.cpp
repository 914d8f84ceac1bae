// The README as a newcomer uses it: every fenced block in it runs or loads as written. A block's
// kind is its info string: `json` is a scene file (it loads and plays with no error line),
// `scenario` a scenario (it passes over the game's scenes), `sh` shell lines that run at the
// clone's root and succeed, `sh no-test` shell lines too costly to run here (each program they
// name must exist), `text layout` the folder list (it names exactly the folders there are), `cpp`
// game code (it compiles as written, including only platform/ headers). The scenario folders and
// the benchmark programs it names are those of the tree. The
// tables of words have examples that must parse, and the shipped scenes' table must match the
// scenes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/runner.hpp"
#include "engine/scenario/values.hpp"
#include "engine/session/session.hpp"
#include "engine/core/temp_folder.hpp"
#include "game/register_game.hpp"
#include "support/shipped_script.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = CITYLINE_SOURCE_DIR;

struct Block {
    int line = 0;  // of the opening fence
    std::string kind;
    std::string text;
};

struct Readme {
    std::vector<std::string> lines;
    std::vector<Block> blocks;
    // Lines that begin an indented code block, which no kind marks and so nothing would test.
    std::vector<int> indentedBlocks;
};

Readme readReadme() {
    Readme readme;
    std::ifstream in(kSource / "README.md");
    for (std::string line; std::getline(in, line);) readme.lines.push_back(line);
    std::optional<Block> open;
    bool afterBlank = true;
    bool inList = false;  // indented lines in a list item continue it
    for (std::size_t i = 0; i < readme.lines.size(); ++i) {
        const std::string& line = readme.lines[i];
        const int number = static_cast<int>(i) + 1;
        if (line.starts_with("```")) {
            if (open) {
                readme.blocks.push_back(std::move(*open));
                open.reset();
            } else {
                open = Block{number, line.substr(3), {}};
            }
        } else if (open) {
            open->text += line + '\n';
        } else {
            static const std::regex listItem("^([0-9]+\\.|-|\\*) .*");
            const bool blank = line.find_first_not_of(' ') == std::string::npos;
            if (std::regex_match(line, listItem)) inList = true;
            if (!blank && !line.starts_with(" ") && !std::regex_match(line, listItem)) inList = inList && !afterBlank;
            // An indented line after a blank one, outside a list item, is a code block.
            if (afterBlank && !inList && line.starts_with("    ") && !blank) readme.indentedBlocks.push_back(number);
        }
        afterBlank = line.find_first_not_of(' ') == std::string::npos;
    }
    return readme;
}

std::vector<const Block*> blocksOf(const Readme& readme, std::string_view kind) {
    std::vector<const Block*> found;
    for (const Block& block : readme.blocks) {
        if (block.kind == kind) found.push_back(&block);
    }
    return found;
}

// The rows of the first table after the heading, split into cells.
std::vector<std::vector<std::string>> tableAfter(const Readme& readme, std::string_view heading) {
    std::vector<std::vector<std::string>> rows;
    std::size_t i = 0;
    while (i < readme.lines.size() && readme.lines[i] != heading) ++i;
    while (i < readme.lines.size() && !readme.lines[i].starts_with("|")) ++i;
    for (i += 2; i < readme.lines.size() && readme.lines[i].starts_with("|"); ++i) {
        // Cells split at '|' that is not written `\|`.
        std::vector<std::string> cells;
        std::string cell;
        const std::string& line = readme.lines[i];
        for (std::size_t at = 1; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '|') {
                cell += '|';
                ++at;
            } else if (line[at] == '|') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += line[at];
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

// The text between backticks in a cell, in order.
std::vector<std::string> quotedCode(const std::string& cell) {
    std::vector<std::string> codes;
    static const std::regex code("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator(); ++it) {
        codes.push_back((*it)[1]);
    }
    return codes;
}

class ReadmeTest : public ::testing::Test {
protected:
    ReadmeTest() {
        game::registerAll(registry);
        engine::registerKits(registry);
    }

    platform::Registry registry;
    Readme readme = readReadme();
};

TEST_F(ReadmeTest, EveryBlockIsOfAKindThisTestRuns) {
    const std::set<std::string> kinds = {"json", "scenario", "sh", "sh no-test", "text layout", "cpp"};
    for (const Block& block : readme.blocks) {
        EXPECT_TRUE(kinds.count(block.kind)) << "README.md:" << block.line << ": a block of kind '" << block.kind << "'";
    }
    for (const int line : readme.indentedBlocks) {
        ADD_FAILURE() << "README.md:" << line << ": an indented code block; fence it with its kind so that it is tested";
    }
    for (const std::string& kind : kinds) EXPECT_FALSE(blocksOf(readme, kind).empty()) << "no block of kind " << kind;
}

TEST_F(ReadmeTest, SceneExamplesLoadAndPlayWithNoErrorLine) {
    for (const Block* block : blocksOf(readme, "json")) {
        engine::EngineConfig config;
        config.scenesDir = CITYLINE_SCENES_DIR;
        engine::Session session(registry, config);
        session.addScene("ReadmeExample", block->text);
        EXPECT_TRUE(session.start("ReadmeExample")) << "README.md:" << block->line;
        if (session.running()) session.frames(3);
        for (const auto& line : session.history()) {
            EXPECT_NE(line.level, engine::LogLevel::Error) << "README.md:" << block->line << ": " << line.text;
        }
        // Its templates, spawned as the game spawns them, play on with no error line either.
        std::string script = "start ReadmeExample\n";
        static const std::regex templateObject("\"name\": \"([^\"]+)\", \"template\": true");
        for (auto it = std::sregex_iterator(block->text.begin(), block->text.end(), templateObject); it != std::sregex_iterator(); ++it) {
            script += "spawn " + (*it)[1].str() + "\nexpect exists \"" + (*it)[1].str() + "(Clone)\"\n";
        }
        script += "frames 30\n";
        std::ostringstream out;
        std::ostringstream err;
        engine::scenario::RunnerOptions options;
        options.engine.scenesDir = CITYLINE_SCENES_DIR;
        options.narrate = false;
        options.out = &out;
        options.err = &err;
        options.prepare = [&](engine::Session& played) { played.addScene("ReadmeExample", block->text); };
        engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), {}, options);
        EXPECT_EQ(runner.runText("README.md:" + std::to_string(block->line), script), 0) << script << err.str();
    }
}

TEST_F(ReadmeTest, ScenarioExamplesPassOverTheGamesScenes) {
    for (const Block* block : blocksOf(readme, "scenario")) {
        const std::string file = "README.md:" + std::to_string(block->line);
        const auto result = cityline::testing::playShipped(file, block->text);
        EXPECT_EQ(result.status, 0) << file << "\n" << result.err;
        EXPECT_EQ(result.err, "") << file;
    }
}

TEST_F(ReadmeTest, EveryExampleInTheTablesOfWordsParses) {
    const engine::scenario::Language language = engine::scenario::Language::standard();
    for (const auto& [heading, prefix] : {std::pair{"### Commands", ""}, std::pair{"### Conditions", "expect "}}) {
        const auto rows = tableAfter(readme, heading);
        EXPECT_GT(rows.size(), 20u) << heading;
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 3u) << heading << ": " << row[0];
            for (const std::string& example : quotedCode(row[2])) {
                const auto script = engine::scenario::parseScript("README.md", std::string(prefix) + example, language, registry);
                EXPECT_TRUE(script.errors.empty()) << heading << ": '" << example << "': "
                                                   << (script.errors.empty() ? "" : script.errors[0].message);
            }
        }
    }
}

TEST_F(ReadmeTest, TheLayoutNamesExactlyTheFoldersThereAre) {
    const auto layout = blocksOf(readme, "text layout");
    ASSERT_EQ(layout.size(), 1u);
    // "engine/core/" names a module of the engine; a word without a slash inside, a top folder.
    std::set<std::string> named;
    std::set<std::string> modulesNamed;
    std::istringstream lines(layout[0]->text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word && word.ends_with('/');) {
            const std::string folder = word.substr(0, word.size() - 1);
            if (folder.starts_with("engine/")) modulesNamed.insert(folder.substr(7));
            else named.insert(folder);
        }
    }
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(kSource)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && !name.starts_with('.') && name != "build" && name != "Testing") there.insert(name);
    }
    EXPECT_EQ(named, there);
    std::set<std::string> modules;
    for (const auto& entry : fs::directory_iterator(kSource / "engine")) {
        if (entry.is_directory()) modules.insert(entry.path().filename().string());
    }
    EXPECT_EQ(modulesNamed, modules);
}

TEST_F(ReadmeTest, CodeExamplesCompileAsWrittenAgainstThePlatformAlone) {
    engine::TempFolder folder("readme-cpp");
    for (const Block* block : blocksOf(readme, "cpp")) {
        std::istringstream lines(block->text);
        for (std::string line; std::getline(lines, line);) {
            static const std::regex include("#include \"([^\"]+)\".*");
            std::smatch m;
            if (std::regex_match(line, m, include)) {
                EXPECT_TRUE(m[1].str().starts_with("platform/")) << "README.md:" << block->line << ": game code includes " << m[1];
            }
        }
        // The block is a header: a file of its own, compiled as a source that includes it.
        const fs::path header = folder.path() / ("block" + std::to_string(block->line) + ".hpp");
        std::ofstream(header) << block->text;
        const fs::path source = folder.path() / ("block" + std::to_string(block->line) + ".cpp");
        std::ofstream(source) << "#include \"" << header.string() << "\"\n";
        const fs::path said = folder.path() / "said";
        const std::string command = "'" CITYLINE_CXX "' -std=c++20 -fsyntax-only -Wall -Wextra -I'" + kSource.string() + "' '" +
                                    source.string() + "' >'" + said.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(said);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << "README.md:" << block->line << ":\n" << text.str();
        EXPECT_EQ(text.str(), "") << "README.md:" << block->line << ": warnings";
    }
}

// "The folders are `wallet/` (...), ...": the scenario folders under tests/scenarios/.
TEST_F(ReadmeTest, TheScenarioFoldersAreThoseOfTheTree) {
    std::string text;
    for (const std::string& line : readme.lines) text += line + ' ';
    const auto at = text.find("The folders are ");
    ASSERT_NE(at, std::string::npos);
    const std::string sentence = text.substr(at, text.find(". ", at) - at);
    std::set<std::string> named;
    static const std::regex folder("`([a-z_]+)/`");
    for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), folder); it != std::sregex_iterator(); ++it) named.insert((*it)[1]);
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(kSource / "tests" / "scenarios")) {
        if (entry.is_directory()) there.insert(entry.path().filename().string());
    }
    EXPECT_EQ(named, there);
}

// The Benchmarks section names every program bench/ builds, and none it does not.
TEST_F(ReadmeTest, TheBenchmarkProgramsAreThoseOfTheTree) {
    std::string section;
    bool inSection = false;
    for (const std::string& line : readme.lines) {
        if (line.starts_with("## ")) inSection = line == "## Benchmarks";
        else if (inSection) section += line + '\n';
    }
    std::set<std::string> named;
    static const std::regex program("`([a-z_]+_bench)`");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), program); it != std::sregex_iterator(); ++it) named.insert((*it)[1]);
    std::set<std::string> built;
    static const std::regex executable("add_executable\\(([a-z_]+_bench)[ )]");
    for (const auto& entry : fs::directory_iterator(kSource / "bench")) {
        if (entry.path().extension() != ".cmake" && entry.path().filename() != "CMakeLists.txt") continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        const std::string cmake = text.str();
        for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), executable); it != std::sregex_iterator(); ++it) built.insert((*it)[1]);
    }
    EXPECT_FALSE(built.empty());
    EXPECT_EQ(named, built);
}

TEST_F(ReadmeTest, TheShippedScenesHoldTheObjectsAndTagsItLists) {
    const auto rows = tableAfter(readme, "### The shipped scenes");
    std::set<std::string> listed;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::string scene = quotedCode(row[0]).at(0);
        listed.insert(scene);
        engine::EngineConfig config;
        config.scenesDir = CITYLINE_SCENES_DIR;
        engine::Session session(registry, config);
        ASSERT_TRUE(session.start(scene)) << scene;
        session.frames(1);
        // "`Path` (`Class`)": the object, and the component that drives it.
        static const std::regex item("`([^`]+)`( \\(`([^`]+)`\\))?");
        for (auto it = std::sregex_iterator(row[1].begin(), row[1].end(), item); it != std::sregex_iterator(); ++it) {
            const std::string path = (*it)[1];
            const platform::SceneObject* object = session.find(path);
            if (!object) {
                ADD_FAILURE() << scene << ": no object at " << path;
                continue;
            }
            if ((*it)[3].matched) {
                bool found = false;
                for (const auto& component : object->components()) found = found || engine::scenario::componentName(*component) == (*it)[3];
                EXPECT_TRUE(found) << scene << ": " << path << " has no " << (*it)[3];
            }
        }
        std::set<std::string> tags;
        auto collect = [&](auto& self, const platform::SceneObject& object) -> void {
            if (object.tag() != "Untagged" && !object.tag().empty()) tags.insert(object.tag());
            for (const platform::SceneObject* child : object.children()) self(self, *child);
        };
        for (const std::string_view where : {std::string_view(scene), std::string_view(engine::World::kPersistentScene)}) {
            for (const platform::SceneObject* root : session.world().roots(where)) collect(collect, *root);
        }
        const auto named = quotedCode(row[2]);
        EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), tags) << scene;
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(CITYLINE_SCENES_DIR)) files.insert(entry.path().stem().string());
    EXPECT_EQ(listed, files) << "every scene under scenes/ is in the table";
}

// The shell blocks run as a newcomer runs them, from the clone's root, against this build; their
// files (game.log, the cache of -j) land in a scratch folder that mirrors the root.
TEST_F(ReadmeTest, ShellLinesRunAsWrittenFromTheRoot) {
    engine::TempFolder mirror("readme");
    for (const auto& entry : fs::directory_iterator(kSource)) {
        if (entry.path().filename() != "Testing") fs::create_symlink(entry.path(), mirror.path() / entry.path().filename());
    }
    const auto blocks = blocksOf(readme, "sh");
    for (const Block* block : blocks) {
        const fs::path script = mirror.path() / ("block" + std::to_string(block->line) + ".sh");
        std::ofstream(script) << "set -e\n" << block->text;
        const fs::path output = mirror.path() / "output";
        // -j keeps its files' times in the cache folder: the mirror's, not the user's.
        const std::string command = "cd '" + mirror.path().string() + "' && CITYLINE_BUILD_DIR='" CITYLINE_BUILD_DIR
                                    "' XDG_CACHE_HOME='" + (mirror.path() / "cache").string() + "' sh '" + script.string() + "' >'" +
                                    output.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(output);
        std::ostringstream said;
        said << in.rdbuf();
        EXPECT_EQ(status, 0) << "README.md:" << block->line << ":\n" << block->text << said.str();
        // ctest finding no test says so and succeeds all the same.
        EXPECT_THAT(said.str(), ::testing::Not(::testing::HasSubstr("No tests were found"))) << "README.md:" << block->line;
    }
    EXPECT_TRUE(fs::exists(mirror.path() / "game.log")) << "the --log line wrote its log where it ran";
    // The blocks that are not run here name programs that are there.
    for (const Block* block : blocksOf(readme, "sh no-test")) {
        std::istringstream lines(block->text);
        for (std::string line; std::getline(lines, line);) {
            static const std::regex program("(^|&& *)([^ ]+)");
            for (auto it = std::sregex_iterator(line.begin(), line.end(), program); it != std::sregex_iterator(); ++it) {
                const std::string name = (*it)[2];
                const bool found = name.find('/') != std::string::npos
                                       ? fs::exists(kSource / name)
                                       : std::system(("command -v '" + name + "' >/dev/null").c_str()) == 0;
                EXPECT_TRUE(found) << "README.md:" << block->line << ": no program " << name;
            }
        }
    }
}

}  // namespace
