// Scenes read from the scene folder as a careless user or an attacker leaves it: names that are
// paths, whichever way they come, and files that are no regular file. Each is refused at once in one
// error line naming it, and the running scene stays.

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/temp_folder.hpp"
#include "engine/frame/world.hpp"
#include "engine/kits/register_kits.hpp"
#include "engine/session/session.hpp"
#include "game/register_game.hpp"

namespace {

namespace fs = std::filesystem;

// A scene folder beside a folder outside it that holds a scene of its own, Evil.
class SceneFolderTest : public ::testing::Test {
protected:
    SceneFolderTest() {
        game::registerAll(registry);
        engine::registerKits(registry);
        fs::create_directories(scenes());
        fs::create_directories(work.path() / "outside");
        write(work.path() / "outside" / "Evil.json", R"({"objects": [{"name": "Evil"}]})");
        write(scenes() / "Base.json", R"({"objects": [{"name": "Alive"},
            {"name": "Pause", "components": [{"type": "pause"}, {"type": "Button", "onClick": [
              {"target": "Pause", "behaviour": "pause", "op": "LevelName", "arg": "../../outside/Evil"}]}]}]})");
        engine::EngineConfig config;
        config.scenesDir = scenes();
        session = std::make_unique<engine::Session>(registry, config);
        EXPECT_TRUE(session->start("Base")) << lastLine();
    }

    fs::path scenes() const { return work.path() / "data" / "scenes"; }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string lastLine() const { return session->history().empty() ? std::string() : session->history().back().text; }
    engine::World& world() { return session->world(); }

    // The running scene is still Base, and nothing of Evil was read.
    void expectBaseKept(const std::string& what) {
        EXPECT_EQ(world().currentScene(), "Base") << what;
        EXPECT_NE(session->find("Alive"), nullptr) << what;
        EXPECT_EQ(session->find("Evil"), nullptr) << what;
        EXPECT_FALSE(world().isLoaded("Evil")) << what;
    }

    engine::TempFolder work{"scene-folder-test"};
    platform::Registry registry;
    std::unique_ptr<engine::Session> session;
};

TEST_F(SceneFolderTest, ASceneNameIsNoPathWhereverItComesFrom) {
    const std::string absolute = (work.path() / "outside" / "Evil").string();
    struct Name {
        std::string name;
        std::string says;
    };
    const Name names[] = {
        {"../../outside/Evil", "a name holds no '/'"},
        {absolute, "a name holds no '/'"},
        {"..", "a name holds no '..'"},
        {"a\nb", "a name holds no control character"},
    };
    for (const Name& n : names) {
        const std::string line = "no scene named '" + engine::SceneLoader::quotedName(n.name).substr(1) + ": a scene's name is no path (" + n.says + ")";
        const std::size_t linesBefore = session->history().size();
        world().loadScene(n.name);  // a delayed load, as the game's LoadScene asks for one
        session->frames(1);
        EXPECT_EQ(lastLine(), line) << n.name;
        EXPECT_EQ(session->history().size(), linesBefore + 1) << n.name;
        expectBaseKept("load " + n.name);
        world().loadSceneAdditive(n.name);
        session->frames(2);
        EXPECT_EQ(lastLine(), line) << n.name;
        expectBaseKept("additive load " + n.name);
        EXPECT_FALSE(world().sceneLoader().exists(n.name)) << n.name;
    }
    // The pause menu's button hands its scene's name to LoadScene: a path there goes nowhere.
    session->frames(1);
    ASSERT_TRUE(session->press("Pause"));
    session->frames(1);
    EXPECT_TRUE(session->errorContains("no scene named '../../outside/Evil': a scene's name is no path")) << lastLine();
    expectBaseKept("the pause button");
    // A run cannot start in one either.
    EXPECT_FALSE(session->start("../../outside/Evil"));
    EXPECT_EQ(lastLine(), "no scene named '../../outside/Evil': a scene's name is no path (a name holds no '/')");
}

TEST_F(SceneFolderTest, AFileThatIsNoRegularFileIsRefusedAtOnceNamingWhatItIs) {
    ASSERT_EQ(mkfifo((scenes() / "Pipe.json").c_str(), 0600), 0);
    fs::create_directory(scenes() / "Dir.json");
    fs::create_symlink("/dev/zero", scenes() / "Zero.json");
    fs::create_symlink("/dev/urandom", scenes() / "Random.json");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (scenes() / "Socket.json").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Larger than a scene file may be, though it holds no byte yet: refused by its size, unread.
    write(scenes() / "Huge.json", "");
    fs::resize_file(scenes() / "Huge.json", engine::SceneLoader::kMaxFileBytes + 1);
    struct Special {
        const char* name;
        const char* is;
    };
    const Special cases[] = {
        {"Pipe", "a FIFO (a named pipe), not a regular file"},
        {"Dir", "a folder"},
        {"Zero", "a device, not a regular file"},
        {"Random", "a device, not a regular file"},
        {"Socket", "a socket, not a regular file"},
        {"Huge", "a file larger than 64 MiB"},
    };
    for (const Special& c : cases) {
        world().loadScene(c.name);
        session->frames(1);
        EXPECT_EQ(lastLine(), "no scene named '" + std::string(c.name) + "' (" + (scenes() / c.name).string() + ".json cannot be read: " + c.is + ")");
        expectBaseKept(c.name);
    }
    ::close(socket);
}

// A folder whose name holds a line break cannot split an error line in two.
TEST_F(SceneFolderTest, AFileNameWithALineBreakIsShownOnOneLine) {
    const fs::path odd = work.path() / "odd\nfolder";
    fs::create_directories(odd);
    write(odd / "Broken.json", "{");
    engine::EngineConfig config;
    config.scenesDir = odd;
    engine::Session other(registry, config);
    EXPECT_FALSE(other.start("Broken"));
    ASSERT_FALSE(other.history().empty());
    const std::string line = other.history().back().text;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_THAT(line, ::testing::HasSubstr("odd\\x0Afolder/Broken.json: malformed JSON at line 1, column 2"));
}

}  // namespace
