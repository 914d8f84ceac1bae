/*
 * Turns a played session into scenario text, and the state of objects into expectations such a
 * text can hold. Inputs wait in a pending list until a step writes them ahead of the frame that
 * takes them. Steps with nothing to write are only counted, and the count becomes one `frames N`
 * line once another line must follow it. Recording and expecting share that count, so the order of
 * the calls is the order of the replay.
 */
#include "player/recorder.hpp"

#include <cstdio>
#include <fstream>

#include "engine/frame/world.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"
#include "engine/scene/components.hpp"
#include "player/canvas.hpp"

namespace player {

std::string decimal(double value) {
    // Room for the widest float: a sign, 39 digits, the point, four decimals and the terminator
    // make 46.
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    // 1.5000 as 1.5, 2.0000 as 2, -0.0000 as 0.
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stops the loop above, so 100.0000 ends as 100 and keeps its own zeros.
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

Recorder::Recorder(std::string scene, int fps, std::uint64_t seed) {
    lines_.push_back("# Recorded by cityline-player; replays with `cityline run FILE`.");
    lines_.push_back("fps " + std::to_string(fps));
    lines_.push_back("seed " + std::to_string(seed));
    lines_.push_back(scene.empty() ? "start" : "start " + scene);
}

void Recorder::flushIdle() {
    if (idle_ > 0) lines_.push_back("frames " + std::to_string(idle_));
    idle_ = 0;
}

// Must be called once for each frame, after its inputs are queued. With 3 idle frames counted and
// `key down w` pending, it writes `frames 3`, then the key line, and restarts the count at 1.
void Recorder::stepped() {
    if (pending_.empty() && !frameLine_) {
        ++idle_;
        return;
    }
    flushIdle();
    for (auto& line : pending_) lines_.push_back(std::move(line));
    pending_.clear();
    if (frameLine_) {
        // This line runs the frame itself, so the count stays 0; counting it too would replay one
        // frame too many.
        lines_.push_back(std::move(*frameLine_));
        frameLine_.reset();
    } else {
        idle_ = 1;
    }
}

// Pending inputs stay queued: they belong to the next frame, while the expectation tells of the
// state before it.
void Recorder::expect(std::string line) {
    flushIdle();
    lines_.push_back("expect " + std::move(line));
}

std::string Recorder::text() const {
    std::string all;
    for (const auto& line : lines_) all += line + '\n';
    // The open count is added without being flushed, so the recording can go on after a save
    // midway.
    if (idle_ > 0) all += "frames " + std::to_string(idle_) + '\n';
    return all;
}

bool Recorder::save(const std::filesystem::path& file, std::string& why) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text();
    // Closing flushes the buffer first, so the test below sees a failed open, write or flush
    // alike.
    out.close();
    if (!out) {
        why = "cannot write the recording to " + file.string();
        return false;
    }
    return true;
}

namespace {

// A reference compares by the path alone; `print` adds the kind it names.
std::string shownElement(const platform::FieldValue& value) {
    std::string shown = engine::scenario::showValue(value);
    // Without a '#', find gives npos and the whole text stays.
    if (std::holds_alternative<platform::AnyRef>(value.data)) shown = shown.substr(0, shown.find('#'));
    return shown;
}

}  // namespace

std::string shownField(const platform::FieldInfo& field, const platform::Component& component) {
    const platform::FieldValue value = field.get(component);
    const auto* list = std::get_if<platform::FieldList>(&value.data);
    if (!list) return shownElement(value);
    // A line writes a list as its elements, one after another.
    std::string shown;
    for (const platform::FieldValue& element : *list) {
        if (!shown.empty()) shown += ' ';
        shown += shownElement(element);
    }
    return shown;
}

std::optional<std::string> expectationOf(engine::World& world, const platform::SceneObject& object, const std::string& what,
                                         std::string& why) {
    const std::string path = findablePath(world, object);
    if (what == "position") {
        const platform::Vec3 p = object.position();
        return "position " + path + " == " + decimal(p.x) + " " + decimal(p.y) + " " + decimal(p.z);
    }
    if (what == "visible") return (object.activeInHierarchy() ? "visible " : "hidden ") + path;
    if (what == "text") {
        const auto* label = object.findComponent<engine::TextLabelComponent>();
        if (!label) {
            why = "'" + path + "' has no TextLabel";
            return std::nullopt;
        }
        std::string quoted;
        for (const char c : label->text()) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return "text " + path + " == \"" + quoted + "\"";
    }
    const auto dot = what.find('.');
    if (dot != std::string::npos) {
        const std::string type = what.substr(0, dot);
        const std::string field = what.substr(dot + 1);
        const platform::ClassInfo* owner = engine::scenario::fieldOwner(world.registry(), type);
        const platform::Component* component = owner ? engine::scenario::componentOf(object, *owner) : nullptr;
        // Each lookup gives null if the one before it did, so one test covers an unknown type, a
        // missing component and an unknown field.
        const platform::FieldInfo* info = component ? engine::scenario::fieldOf(*owner, field) : nullptr;
        if (!info) {
            why = "'" + path + "' has no behaviour or component " + type + " with a field " + field;
            return std::nullopt;
        }
        if (!engine::scenario::scriptsWrite(info->type)) {
            why = what + " holds " + engine::scenario::describeKind(info->type) + ", which no line can write";
            return std::nullopt;
        }
        return "field " + path + " " + what + " == " + shownField(*info, *component);
    }
    why = "expected position, visible, text or TYPE.FIELD, got '" + what + "'";
    return std::nullopt;
}

}  // namespace player
