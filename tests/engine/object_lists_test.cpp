// What an object holds in place and what it moves to the heap as it grows: its name (up to 15
// characters in place), its components (the first two in place) and its children (the first in
// place), and its tag (a number for each distinct tag). Each row
// starts from a scene with so many of them, then grows and shrinks the lists through the engine
// as the game does, and checks order, lookups and paths on the way.

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using ::testing::ElementsAreArray;

struct ListCase {
    const char* name;
    std::size_t nameLength;  // of the object under test and of each child
    int components;          // text labels in the scene file
    int children;
};

// Failure messages name the row, not its bytes.
void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

const ListCase kCases[] = {
    {"OneCharacterNothingElse", 1, 0, 0},          {"OneOfEachShortName", 3, 1, 1},
    {"FifteenCharactersTwoOfEach", 15, 2, 2},   {"SixteenCharactersOneOfEach", 16, 1, 1},
    {"LongNameManyOfEach", 40, 6, 6},         {"TwoComponentsNoChild", 5, 2, 0},
    {"ThreeComponentsOneChild", 5, 3, 1},
};

std::string nameOf(std::size_t length, char letter) { return std::string(length, letter); }

std::string childName(const ListCase& row, int i) {
    return nameOf(row.nameLength, static_cast<char>('a' + i)) + std::to_string(i);
}

std::string sceneFor(const ListCase& row) {
    std::string components;
    for (int i = 0; i < row.components; ++i) components += std::string(i ? "," : "") + R"({"type": "TextLabel", "text": ")" + std::to_string(i) + R"("})";
    std::string children;
    for (int i = 0; i < row.children; ++i) children += std::string(i ? "," : "") + R"({"name": ")" + childName(row, i) + R"("})";
    return R"({"objects": [{"name": "Top", "children": [{"name": ")" + nameOf(row.nameLength, 'x') + R"(", "components": [)" + components +
           R"(], "children": [)" + children + R"(]}]}, {"name": "Elsewhere"}]})";
}

std::vector<std::string> labelTexts(const platform::SceneObject& object) {
    std::vector<std::string> texts;
    for (const auto& component : object.components()) {
        if (auto* label = dynamic_cast<const platform::TextLabel*>(component.get()); label && !component->destroyed()) texts.push_back(label->text());
    }
    return texts;
}

std::vector<std::string> childNames(const platform::SceneObject& object) {
    std::vector<std::string> names;
    for (const platform::SceneObject* child : object.children()) names.push_back(child->name());
    return names;
}

class ObjectListsTest : public cityline::testing::GameTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ObjectListsTest, NamesComponentsAndChildrenKeepTheirOrderAsTheyGrowAndShrink) {
    const ListCase& row = GetParam();
    startWith("S", sceneFor(row));
    const std::string name = nameOf(row.nameLength, 'x');
    platform::SceneObject& object = *game().object("Top").find(name);
    EXPECT_EQ(object.name(), name);
    EXPECT_EQ(object.path(), "Top/" + name);
    EXPECT_EQ(world().find("Top/" + name), &object);

    // Components: as many as the file has, then one more added, then the first destroyed.
    std::vector<std::string> texts;
    for (int i = 0; i < row.components; ++i) texts.push_back(std::to_string(i));
    EXPECT_THAT(labelTexts(object), ElementsAreArray(texts));
    const auto added = world().addComponent(object, "TextLabel");
    ASSERT_TRUE(added);
    added.as<platform::TextLabel>()->setText("added");
    texts.push_back("added");
    EXPECT_THAT(labelTexts(object), ElementsAreArray(texts));
    EXPECT_EQ(object.getComponent<platform::TextLabel>()->text(), texts.front());
    world().destroy(*object.findComponent<platform::TextLabel>(), 0.0f);
    game().frames(1);
    texts.erase(texts.begin());
    EXPECT_THAT(labelTexts(object), ElementsAreArray(texts));
    EXPECT_EQ(object.components().size(), texts.size());

    // Children: the file's, then Elsewhere moved in last, then the first child destroyed.
    std::vector<std::string> children;
    for (int i = 0; i < row.children; ++i) children.push_back(childName(row, i));
    EXPECT_THAT(childNames(object), ElementsAreArray(children));
    for (int i = 0; i < row.children; ++i) {
        EXPECT_EQ(object.find(childName(row, i)), &object.child(static_cast<std::size_t>(i)));
        EXPECT_EQ(object.child(static_cast<std::size_t>(i)).path(), "Top/" + name + "/" + childName(row, i));
    }
    game().object("Elsewhere").setParent(&object);
    children.push_back("Elsewhere");
    EXPECT_THAT(childNames(object), ElementsAreArray(children));
    world().destroy(object.child(0), 0.0f);
    game().frames(1);
    children.erase(children.begin());
    EXPECT_THAT(childNames(object), ElementsAreArray(children));

    // Renamed to each length in turn, the object is found by its new name only.
    for (const std::size_t length : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{64}, row.nameLength}) {
        const std::string renamed = nameOf(length, 'r') + "!";
        object.setName(renamed);
        object.setName(object.name());  // its own name again
        EXPECT_EQ(object.name(), renamed);
        EXPECT_EQ(game().object("Top").find(renamed), &object);
        EXPECT_EQ(object.path(), "Top/" + renamed);
    }
    EXPECT_EQ(game().object("Top").find(name), nullptr);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// Tags by the thousand, as a scene with a tag per object gives them: each object reads back its
// own, compareTag tells it from its neighbours', and a fresh object is still untagged.
TEST_F(ObjectListsTest, EachOfThousandsOfDistinctTagsReadsBackOnItsObject) {
    startWith("S", sceneFor({"Tags", 3, 0, 2}));
    platform::SceneObject& top = game().object("Top");
    platform::SceneObject& first = top.child(0).child(0);
    platform::SceneObject& second = top.child(0).child(1);
    // Past 256 and 65,536 tags a number needs a second and a third byte, past 4,096 a second chunk.
    constexpr int kTags = 70000;
    for (int i = 0; i < kTags; ++i) {
        const std::string tag = "tag " + std::to_string(i);
        first.setTag(tag);
        second.setTag(tag + "!");
        if (i % 997 != 0 && i + 1 != kTags) continue;
        ASSERT_EQ(first.tag(), tag);
        ASSERT_EQ(second.tag(), tag + "!");
        EXPECT_TRUE(first.compareTag(tag));
        EXPECT_FALSE(second.compareTag(tag));
    }
    first.setTag("tag 42");
    EXPECT_EQ(first.tag(), "tag 42");
    EXPECT_EQ(top.tag(), "Untagged");
    EXPECT_TRUE(top.compareTag("Untagged"));
    const platform::Ref<platform::SceneObject> copy = world().spawn(first, {0.0f, 0.0f, 0.0f}, platform::identityRotation());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tag(), "tag 42");
    first.setTag("Untagged");
    EXPECT_EQ(first.tag(), "Untagged");
    EXPECT_EQ(copy->tag(), "tag 42");
}

// A behaviour keeps its class as a number that its registry gives back when it goes: after more
// registries than there are numbers have come and gone, behaviours of two registries alive at once
// each know their own class, by name, field and operation.
class Probe : public platform::Behaviour {
public:
    int hits = 0;
    static void bind(platform::Binder<Probe>& b) { b.field("hits", &Probe::hits).op("Hit", &Probe::Hit); }
    void Hit() { ++hits; }
};

class Gauge : public platform::Behaviour {
public:
    float level = 0.5f;
    static void bind(platform::Binder<Gauge>& b) { b.field("level", &Gauge::level); }
};

TEST_F(ObjectListsTest, BehavioursKnowTheirClassAfterMoreRegistriesThanNumbersHaveGone) {
    for (int i = 0; i < 70000; ++i) {
        platform::Registry passing;
        passing.add<Probe>("Passing" + std::to_string(i % 7));
    }
    registry.add<Probe>("Probe");
    platform::Registry other;
    other.add<Gauge>("Gauge");
    other.add<Probe>("OtherProbe");
    startWith("S", R"({"objects": [{"name": "P", "components": [{"type": "Probe", "hits": 2}]}]})");
    engine::Session second(other, engine::EngineConfig{});
    second.addScene("S", R"({"objects": [{"name": "G", "components": [{"type": "Gauge"}, {"type": "OtherProbe"}]}]})");
    ASSERT_TRUE(second.start("S"));

    Probe& probe = *game().object("P").findComponent<Probe>();
    EXPECT_EQ(probe.classInfo().name, "Probe");
    world().callOperation(probe, *probe.classInfo().op("Hit"), {});
    EXPECT_EQ(probe.hits, 3);
    const platform::SceneObject& g = second.object("G");
    EXPECT_EQ(g.findComponent<Gauge>()->classInfo().name, "Gauge");
    ASSERT_NE(g.findComponent<Gauge>()->classInfo().field("level"), nullptr);
    EXPECT_EQ(g.findComponent<Probe>()->classInfo().name, "OtherProbe");
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ObjectListsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

}  // namespace
