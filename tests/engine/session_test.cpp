// A play session's save folder. One the session made for itself goes when the session ends, so its
// stored settings are never synced to the disk; one it was given is synced as the game's saves are.
// Either way every flushed value is in the file, and a restart reads it back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/temp_folder.hpp"
#include "engine/frame/world.hpp"
#include "engine/session/session.hpp"
#include "engine/settings/save_store.hpp"
#include "engine/settings/stored_settings.hpp"
#include "platform/registry.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
    const char* name;
    bool given;  // a save folder given to the session, not one of its own
};

void PrintTo(const Folder& folder, std::ostream* os) { *os << folder.name; }

class SessionSaveTest : public ::testing::TestWithParam<Folder> {};

TEST_P(SessionSaveTest, SyncsOnlyAFolderThatOutlivesIt) {
    const Folder& folder = GetParam();
    engine::TempFolder work("session-test");
    fs::create_directories(work.path() / "scenes");
    std::ofstream(work.path() / "scenes" / "Plain.json") << R"({"objects": [{"name": "Ground"}]})";
    engine::EngineConfig config;
    config.scenesDir = work.path() / "scenes";
    config.firstScene = "Plain";
    if (folder.given) config.saveDir = work.path() / "save";
    platform::Registry registry;
    fs::path used;
    {
        engine::Session session(registry, config);
        used = session.saveDir();
        ASSERT_TRUE(session.start());
        session.world().settings().setInt("Money", 120);
        session.world().settings().flush();
        session.frames(2);
        engine::SaveStore* store = session.world().storedSettings().store();
        ASSERT_NE(store, nullptr);
        EXPECT_GT(store->diskWrites(), 0U) << "the flush reached the file";
        if (folder.given) {
            EXPECT_GT(store->diskSyncs(), 0U) << "a kept save folder is synced";
        } else {
            EXPECT_EQ(store->diskSyncs(), 0U) << "a throwaway save folder is never synced";
        }
        ASSERT_TRUE(session.saved("Money").has_value());
        EXPECT_EQ(std::get<std::int32_t>(*session.saved("Money")), 120);
        // A run that dies keeps what was flushed, synced or not.
        session.kill();
        ASSERT_TRUE(session.start());
        EXPECT_EQ(session.setting("Money"), 120);
        ASSERT_TRUE(session.restart());
        EXPECT_EQ(session.setting("Money"), 120);
    }
    EXPECT_EQ(fs::exists(used), folder.given) << used;
}

INSTANTIATE_TEST_SUITE_P(SaveFolders, SessionSaveTest,
                         ::testing::Values(Folder{"OwnTemporaryFolder", false}, Folder{"GivenFolder", true}),
                         [](const ::testing::TestParamInfo<Folder>& folder) { return std::string(folder.param.name); });

}  // namespace
