#pragma once
// Plays a scenario script over the shipped scenes, as `cityline run` does, and keeps what it
// reported: a table of cases can build one script per row.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"

namespace cityline::testing {

struct ScriptResult {
    int status = -1;
    std::string err;
};

inline ScriptResult playShipped(const std::string& file, std::string_view script) {
    platform::Registry registry;
    game::registerAll(registry);
    engine::registerKits(registry);
    const auto language = engine::scenario::Language::standard();
    std::ostringstream out;
    std::ostringstream err;
    engine::scenario::RunnerOptions options;
    options.engine.scenesDir = CITYLINE_SCENES_DIR;
    options.engine.firstScene = game::kFirstScene;
    options.narrate = false;
    options.out = &out;
    options.err = &err;
    engine::scenario::Runner runner(registry, language, {}, options);
    ScriptResult result;
    result.status = runner.runText(file, script);
    result.err = err.str();
    return result;
}

// Names each case of a table by its row's `name`.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// The script holds: every expectation, and no error line nobody expected.
#define EXPECT_SCRIPT_HOLDS(script)                                        \
    do {                                                                   \
        const std::string played_ = (script);                              \
        const auto result_ = ::cityline::testing::playShipped("case.scn", played_);    \
        EXPECT_EQ(result_.status, 0) << result_.err << "\n--- script:\n" << played_; \
    } while (false)

}  // namespace cityline::testing
