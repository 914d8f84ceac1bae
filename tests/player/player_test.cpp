// The desktop player in a real window: under Xvfb with Mesa's software renderer, it starts on a
// scene, plays a script of events through SDL's own queue, takes a screenshot, and records the
// session. The tests read the picture's pixels, and replay the recording through `cityline run`.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <set>
#include <string>

#include "engine/core/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::string shellWord(const fs::path& path) {
    std::string word = "'";
    word += path.string();
    word += '\'';
    return word;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command; its exit status.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {p[0], p[1], p[2]};
    }
};

Image readPng(const fs::path& file) {
    Image image;
    int channels = 0;
    image.pixels.reset(stbi_load(file.c_str(), &image.width, &image.height, &channels, 3));
    return image;
}

// The colour's hue as proportions: lighting scales a lit colour, it does not change these.
bool sameHue(std::array<int, 3> pixel, std::array<double, 3> colour) {
    const double sum = pixel[0] + pixel[1] + pixel[2];
    const double want = colour[0] + colour[1] + colour[2];
    if (sum < 30) return false;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(pixel[static_cast<std::size_t>(i)] / sum - colour[static_cast<std::size_t>(i)] / want) > 0.04) return false;
    }
    return true;
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        if (run("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run: scripts/setup installs xvfb";
        if (run("xvfb-run -a true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display server could start under xvfb-run";
    }

    // The player under Xvfb with Mesa's software renderer; its exit status. The system's GL, X and
    // D-Bus libraries keep allocations to the end of the process, so leak checking is off here;
    // ThreadSanitizer is told of the software renderer's own threads (tsan.supp). The X authority
    // file is the test's own: xvfb-run's temporary folder for it is not always removed cleanly when
    // several run at once, and it then fails a run that went well.
    int player(const std::string& arguments, int expected = 0) {
        const std::string command = "LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=suppressions=" CITYLINE_SOURCE_DIR
                                    "/tests/player/tsan.supp xvfb-run -a -f " + shellWord(folder.path() / "Xauthority") + " -s '-screen 0 " + std::to_string(kWidth) +
                                    "x" + std::to_string(kHeight) + "x24' " + shellWord(CITYLINE_PLAYER) + " --unpaced --no-tools --width " +
                                    std::to_string(kWidth) + " --height " + std::to_string(kHeight) + " --save-dir " +
                                    shellWord(folder.path() / "save") + " " + arguments + " >" + shellWord(folder.path() / "out.txt") + " 2>&1";
        const int status = run(command);
        if (status != expected) ADD_FAILURE() << "the player ended with " << status << ": " << readFile(folder.path() / "out.txt");
        return status;
    }

    // A screenshot with its layout after `frames` frames of SCENE.
    // `more` adds options (a script of events).
    void shoot(const std::string& data, const std::string& scene, int frames, Image& image, json& layout, const std::string& more = "") {
        const fs::path png = folder.path() / (scene + ".png");
        const fs::path layoutFile = folder.path() / (scene + ".json");
        ASSERT_EQ(player("--data " + shellWord(data) + " --scene " + scene + " --frames " + std::to_string(frames) + " --screenshot " + shellWord(png) +
                         " --layout " + shellWord(layoutFile) + more),
                  0);
        image = readPng(png);
        ASSERT_TRUE(image.pixels) << "no PNG at " << png;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        layout = json::parse(readFile(layoutFile));
    }

    static const json* element(const json& layout, const std::string& key, const std::string& path) {
        for (const json& item : layout[key]) {
            if (item["path"] == path) return &item;
        }
        return nullptr;
    }

    // The label's text is drawn where the canvas puts it: light text pixels, a few, on the dark
    // panel that fills most of its rectangle.
    static void expectLabelDrawn(const Image& image, const json& label) {
        const auto rect = label["rect"];
        const int x0 = static_cast<int>(rect[0].get<double>()), y0 = static_cast<int>(rect[1].get<double>());
        const int x1 = x0 + static_cast<int>(rect[2].get<double>()), y1 = y0 + static_cast<int>(rect[3].get<double>());
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= image.width && y1 <= image.height) << label.dump();
        int light = 0, dark = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const auto p = image.at(x, y);
                if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++light;
                if (p[0] < 80 && p[1] < 80 && p[2] < 100) ++dark;
            }
        }
        const int area = (x1 - x0) * (y1 - y0);
        EXPECT_GT(light, 10) << "no text pixels in the label's rectangle";
        EXPECT_LT(light, area / 4) << "light, but not text";
        EXPECT_GT(dark, area / 2) << "no panel behind the label";
    }

    static int colours(const Image& image) {
        std::set<int> seen;
        for (int y = 0; y < image.height; y += 4) {
            for (int x = 0; x < image.width; x += 4) {
                const auto p = image.at(x, y);
                seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
            }
        }
        return static_cast<int>(seen.size());
    }

    static std::array<double, 3> colourOf(const json& object) {
        return {object["colour"][0].get<double>(), object["colour"][1].get<double>(), object["colour"][2].get<double>()};
    }

    std::string output() const { return readFile(folder.path() / "out.txt"); }

    engine::TempFolder folder{"cityline-player-test"};
    const std::string shipped = CITYLINE_SOURCE_DIR;
    const std::string fixtures = CITYLINE_SOURCE_DIR "/tests/player/data";
};

TEST_F(PlayerTest, TheCityShowsItsHudAndThePlayerInTheirPlaces) {
    Image image;
    json layout;
    shoot(shipped, "ToCity", 5, image, layout);
    if (HasFatalFailure()) return;
    EXPECT_GT(colours(image), 8) << "the picture is (nearly) one colour";
    const json* coins = element(layout, "canvas", "Canvas/HUD/Coins");
    ASSERT_NE(coins, nullptr) << layout.dump();
    EXPECT_EQ((*coins)["text"], "0");
    expectLabelDrawn(image, *coins);
    const json* player = element(layout, "objects", "Player");
    ASSERT_NE(player, nullptr) << layout.dump();
    const int x = static_cast<int>((*player)["centre"][0].get<double>()), y = static_cast<int>((*player)["centre"][1].get<double>());
    const auto pixel = image.at(x, y);
    EXPECT_TRUE(sameHue(pixel, colourOf(*player))) << "at " << x << " " << y << ": " << pixel[0] << " " << pixel[1] << " " << pixel[2];
}

TEST_F(PlayerTest, AMaterialsColourShowsWhereTheCameraProjectsTheObject) {
    Image image;
    json layout;
    shoot(fixtures, "Walk", 3, image, layout);
    if (HasFatalFailure()) return;
    const json* crate = element(layout, "objects", "Crate");
    ASSERT_NE(crate, nullptr) << layout.dump();
    const auto colour = colourOf(*crate);
    EXPECT_NEAR(colour[0], 0.85, 1e-6);  // the scene's material, not the window's own colours
    const int x = static_cast<int>((*crate)["centre"][0].get<double>()), y = static_cast<int>((*crate)["centre"][1].get<double>());
    EXPECT_TRUE(sameHue(image.at(x, y), colour));
    // Beside the crate, the ground: not its colour.
    EXPECT_FALSE(sameHue(image.at(x - 200, y), colour));
    expectLabelDrawn(image, *element(layout, "canvas", "Canvas/Coins"));
}

// A box is drawn turned as its object is: the bar, 8 m long on its own x axis and turned a quarter
// about the vertical, covers a point 3 m along the world's z and leaves one 3 m along x to the
// ground. A material's texture is drawn where its file is; where it is not, the material's colour,
// and the player says so once.
TEST_F(PlayerTest, BoxesAreTurnedWithTheirObjectsAndShowTheirMaterialsTexture) {
    Image image;
    json layout;
    shoot(fixtures, "Turned", 3, image, layout);
    if (HasFatalFailure()) return;
    const auto pixelAt = [&](const std::string& path) {
        const json* object = element(layout, "objects", path);
        EXPECT_NE(object, nullptr) << path << " " << layout.dump();
        if (!object) return std::array<int, 3>{};
        return image.at(static_cast<int>((*object)["centre"][0].get<double>()), static_cast<int>((*object)["centre"][1].get<double>()));
    };
    const std::array<double, 3> bar{0.1, 0.2, 0.9};
    EXPECT_TRUE(sameHue(pixelAt("AlongBar"), bar));
    EXPECT_FALSE(sameHue(pixelAt("AcrossBar"), bar));
    // The texture's green (30 200 40), not the material's white.
    EXPECT_TRUE(sameHue(pixelAt("Painted"), {30, 200, 40}));
    EXPECT_TRUE(sameHue(pixelAt("Faded"), {0.9, 0.8, 0.1}));
    const std::string said = output();
    const auto first = said.find("not_there.png");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("not_there.png", first + 1), std::string::npos) << said;
    EXPECT_EQ(said.find("green.png"), std::string::npos) << said;
}

// A material picked for a renderer in the inspector is drawn from the next frame on: the textured
// box given the bar's blue material is drawn blue, and the scene's other boxes as they were.
TEST_F(PlayerTest, AMaterialPickedInTheInspectorIsDrawnFromTheNextFrame) {
    const fs::path script = folder.path() / "events.txt";
    std::ofstream(script) << "1 edit Painted Renderer.material Bar\n";
    Image image;
    json layout;
    shoot(fixtures, "Turned", 3, image, layout, " --script " + shellWord(script));
    if (HasFatalFailure()) return;
    const json* painted = element(layout, "objects", "Painted");
    ASSERT_NE(painted, nullptr) << layout.dump();
    const std::array<double, 3> bar{0.1, 0.2, 0.9};
    EXPECT_NEAR(colourOf(*painted)[2], 0.9, 1e-6);
    EXPECT_TRUE(sameHue(image.at(static_cast<int>((*painted)["centre"][0].get<double>()), static_cast<int>((*painted)["centre"][1].get<double>())), bar));
    const json* faded = element(layout, "objects", "Faded");
    ASSERT_NE(faded, nullptr);
    EXPECT_TRUE(sameHue(image.at(static_cast<int>((*faded)["centre"][0].get<double>()), static_cast<int>((*faded)["centre"][1].get<double>())),
                        {0.9, 0.8, 0.1}));
}

TEST_F(PlayerTest, TheMainMenuShowsItsButtonsAndCoins) {
    Image image;
    json layout;
    shoot(shipped, "MainMenu", 5, image, layout);
    if (HasFatalFailure()) return;
    EXPECT_GT(colours(image), 8);
    const json* coins = element(layout, "canvas", "Canvas/HUD/Coins");
    ASSERT_NE(coins, nullptr) << layout.dump();
    expectLabelDrawn(image, *coins);
    const json* play = element(layout, "canvas", "Canvas/Play");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE((*play)["button"].get<bool>());
    const int x = static_cast<int>((*play)["rect"][0].get<double>()) + 4, y = static_cast<int>((*play)["rect"][1].get<double>()) + 4;
    const auto pixel = image.at(x, y);
    EXPECT_GT(pixel[2], pixel[0] + 60) << "a button is drawn blue";
}

// A session played through the window's event queue, recorded, and replayed by the headless
// command: the same end state (the recorded expectations hold) and the same log.
struct Session {
    std::string name;
    std::string data;  // "" for the shipped scenes
    std::string scene;
    std::string script;
    std::string inputLine;  // a line the recording must hold
    std::string expectLine;  // the expectation the script asked for: the start of its line
    std::string walker;      // the object that w walked ahead from z 0, if any
};

class PlayerSessionTest : public PlayerTest, public testing::WithParamInterface<Session> {};

TEST_P(PlayerSessionTest, RecordedInTheWindowReplaysThroughTheCommand) {
    const Session& s = GetParam();
    const std::string data = s.data.empty() ? shipped : s.data;
    const fs::path script = folder.path() / "events.txt";
    std::ofstream(script) << s.script;
    const fs::path recording = folder.path() / "session.scn";
    const fs::path windowLog = folder.path() / "window.log";
    ASSERT_EQ(player("--data " + shellWord(data) + " --scene " + s.scene + " --script " + shellWord(script) + " --record " + shellWord(recording) +
                     " --log " + shellWord(windowLog)),
              0);
    const std::string recorded = readFile(recording);
    EXPECT_NE(recorded.find(s.inputLine + "\n"), std::string::npos) << recorded;
    const auto expectAt = recorded.find("expect " + s.expectLine);
    ASSERT_NE(expectAt, std::string::npos) << recorded;
    if (!s.walker.empty()) {
        // The walker started at z 0 and walked ahead for half a second at 7 m/s.
        float x = 0, y = 0, z = 0;
        const std::string format = "expect position " + s.walker + " == %f %f %f";
        ASSERT_EQ(std::sscanf(recorded.c_str() + expectAt, format.c_str(), &x, &y, &z), 3) << recorded;
        EXPECT_GT(z, 2.0f) << recorded;
        EXPECT_NEAR(x, 0.0f, 0.01f);
    }

    const fs::path commandLog = folder.path() / "command.log";
    const int status = run("ASAN_OPTIONS=detect_leaks=0 " + shellWord(CITYLINE_COMMAND) + " --quiet --data " + shellWord(data) + " --log " +
                           shellWord(commandLog) + " run " + shellWord(recording) + " >" + shellWord(folder.path() / "run.txt") + " 2>&1");
    EXPECT_EQ(status, 0) << readFile(folder.path() / "run.txt") << recorded;
    const std::string a = readFile(windowLog), b = readFile(commandLog);
    if (s.data.empty()) {
        EXPECT_FALSE(a.empty()) << "the game logs as it starts";
    }
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, PlayerSessionTest,
    testing::Values(
        // w held for half a second walks the character ahead: the recorded position is the walked one.
        Session{"Walk", CITYLINE_SOURCE_DIR "/tests/player/data", "Walk",
                "2 key down w\n32 key up w\n40 expect position Walker\n41 quit\n", "key down w", "position Walker == ", "Walker"},
        // The same in the city: the player walks.
        Session{"CityWalk", "", "ToCity", "2 key down w\n32 key up w\n40 expect position Player\n41 quit\n", "key down w",
                "position Player == ", "Player"},
        // The alert button opens its panel.
        Session{"MainMenuAlert", "", "MainMenu", "3 click Canvas/Alert\n6 expect visible Canvas/AllertPanel\n7 quit\n", "press Canvas/Alert",
                "visible Canvas/AllertPanel", ""},
        // A field edited in the inspector: set as the scenario's `set` sets it, and kept.
        Session{"InspectorEdit", "", "MainMenu",
                "3 edit Canvas/HUD Money_kanchox.VoskiTxt Canvas/HUD/Diamonds\n5 expect Money_kanchox.VoskiTxt Canvas/HUD\n6 quit\n",
                "set Canvas/HUD Money_kanchox.VoskiTxt Canvas/HUD/Diamonds", "field Canvas/HUD Money_kanchox.VoskiTxt == Canvas/HUD/Diamonds", ""},
        // An engine component's setting edited in the inspector: the coin's trigger made large enough
        // to reach the player, who picks it up; the HUD shows it, and the replay does the same.
        Session{"ColliderEdit", "", "ToCity", "3 edit Pickups/Coin1 SphereCollider.radius 6\n12 expect text Canvas/HUD/Coins\n13 quit\n",
                "set Pickups/Coin1 SphereCollider.radius 6", "text Canvas/HUD/Coins == \"100\"", ""},
        // An asset setting picked among the scene's materials, recorded by name and read back.
        Session{"MaterialEdit", CITYLINE_SOURCE_DIR "/tests/player/data", "Turned",
                "2 edit Painted Renderer.material Bar\n4 expect Renderer.material Painted\n5 quit\n", "set Painted Renderer.material Bar",
                "field Painted Renderer.material == \"Bar\"", ""},
        // A setting read back by the inspector's expect button.
        Session{"CameraEdit", "", "ToCity", "3 edit CameraRig/Main Camera.fieldOfView 75\n5 expect Camera.fieldOfView CameraRig/Main\n6 quit\n",
                "set CameraRig/Main Camera.fieldOfView 75", "field CameraRig/Main Camera.fieldOfView == 75", ""}),
    [](const testing::TestParamInfo<Session>& param) { return param.param.name; });

// A scenario watched in the window: its narration, each expectation's result, its status, and a
// screenshot at its `screenshot` word.
struct Watched {
    std::string name;
    std::string lastLine;  // the scenario's last line, after the shared start
    int status;
    std::string said;  // what the narration must hold
};

class PlayerWatchTest : public PlayerTest, public testing::WithParamInterface<Watched> {};

TEST_P(PlayerWatchTest, AScenarioPlaysInTheWindowWithItsNarration) {
    const Watched& w = GetParam();
    const fs::path png = folder.path() / "watched.png";
    const fs::path scenario = folder.path() / "watched.scn";
    std::ofstream(scenario) << "start MainMenu\nframes 3\npress Canvas/Alert\nexpect visible Canvas/AllertPanel\nscreenshot " << png.string()
                            << "\n" << w.lastLine << "\n";
    player("--watch " + shellWord(scenario) + " --close --stats", w.status);
    const std::string said = output();
    EXPECT_NE(said.find("expect visible Canvas/AllertPanel"), std::string::npos) << said;
    EXPECT_NE(said.find(w.said), std::string::npos) << said;
    // The runner steps a watched scenario's frames; their time is still the game's in the stats.
    const std::size_t game = said.find(": game ");
    ASSERT_NE(game, std::string::npos) << said;
    EXPECT_GT(std::stod(said.substr(game + 7)), 0.0) << said;
    const Image image = readPng(png);
    ASSERT_TRUE(image.pixels) << said;
    EXPECT_GT(colours(image), 8);
}

INSTANTIATE_TEST_SUITE_P(Watching, PlayerWatchTest,
                         testing::Values(Watched{"Holds", "expect hidden Canvas/SettingsPanel", 0, "every expectation held"},
                                         Watched{"Fails", "expect money == 5", 1, "expected money == 5, got 0"}),
                         [](const testing::TestParamInfo<Watched>& param) { return param.param.name; });

}  // namespace
