// What a scenario author can write that the command must refuse rather than act on: scene names
// that are paths, and patterns that std::regex would recurse or count its way out of.

#include <string>

#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// A pattern of `depth` groups, each inside the one before: "((((a))))".
std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '(') + "a" + std::string(static_cast<std::size_t>(depth), ')'); }

struct Line {
    std::string what;
    std::string script;
    std::string message;  // the first line on the error stream
};

TEST_F(RunnerTest, ScenePathsAndPatternsPastTheirBoundsAreMalformedLines) {
    const std::string deep = nested(20000);
    const Line cases[] = {
        {"start with a path", "start ../../outside/Evil\n", "t.scn:1: expected a scene name, got '../../outside/Evil'"},
        {"restart with a path", "start\nrestart ../Evil\n", "t.scn:2: expected a scene name, got '../Evil'"},
        {"start with an absolute path", "start /tmp/Evil\n", "t.scn:1: expected a scene name, got '/tmp/Evil'"},
        {"start with a parent folder", "start ..\n", "t.scn:1: expected a scene name, got '..'"},
        {"load with a parent folder", "start\nload ..\n", "t.scn:2: expected a scene name, got '..'"},
        {"20,000 nested groups", "start\nexpect text Probe matches \"" + deep + "\"\n",
         "t.scn:2: expected a pattern of at most 512 bytes, got \"" + deep + "\""},
        {"groups nested 9 deep", "start\nexpect text Probe matches \"" + nested(9) + "\"\n",
         "t.scn:2: expected groups nested at most 8 deep, got \"" + nested(9) + "\""},
        {"a count beyond 64 bits", "start\nexpect text Probe matches \"0{999999999999999999999}\"\n",
         "t.scn:2: expected a count of at most 10000, got \"0{999999999999999999999}\""},
        {"a range with a count beyond the bound", "start\nexpect log matches \"a{2,10001}\"\n",
         "t.scn:2: expected a count of at most 10000, got \"a{2,10001}\""},
        {"counts that multiply past the bound", "start\nexpect text Probe matches \"((ab){100}){100}\"\n",
         "t.scn:2: expected counts that make at most 10000 items, got \"((ab){100}){100}\""},
    };
    for (const Line& c : cases) {
        const Result result = run(c.script);
        EXPECT_EQ(result.status, 2) << c.what;
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

// Patterns within the bounds still match as std::regex matches them, the deepest and the most
// counted among them; a label too long for the match's stack is a line that cannot run.
TEST_F(RunnerTest, PatternsWithinTheBoundsMatchAndOverlongTextsCannotRun) {
    const std::string within = nested(8);
    EXPECT_EQ(run("start\nexpect text Probe matches \"h(i){1}\"\n").status, 0);
    EXPECT_EQ(run("start\nexpect text Probe matches \"h" + within.substr(0, 8) + "i" + within.substr(9) + "\"\n").status, 0);
    EXPECT_EQ(run("start\nexpect text Probe matches \"(h|i){2}(x){0,9000}\"\n").status, 0);
    EXPECT_EQ(run("start\ncall Probe Probe.say hello\nexpect log matches \"hel+o\"\n").status, 0);
    EXPECT_EQ(run("start\ncall Probe Probe.say hello\nexpect log matches \"x{3}\"\n").status, 1);

    // A long label is matched on a stack sized for it; one past the bound is refused, not matched.
    scenes = {{"Long", R"({"objects": [{"name": "Sign", "components": [{"type": "TextLabel", "text": ")" + std::string(4096, 'a') +
                           R"("}]}, {"name": "Longer", "components": [{"type": "TextLabel", "text": ")" + std::string(4097, 'a') + R"("}]}]})"}};
    EXPECT_EQ(run("start Long\nexpect text Sign matches \"((a|b)*)*\"\n").status, 0);
    const Result longer = run("start Long\nexpect text Longer matches \"a*\"\n");
    EXPECT_EQ(longer.status, 2);
    EXPECT_EQ(longer.firstError(), "t.scn:2: expected a text of at most 4096 bytes to match the pattern against, got one of 4097 bytes");
}

}  // namespace
