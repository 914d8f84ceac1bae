#include "player/recorder.hpp"

#include <cstdio>
#include <fstream>

#include "engine/frame/world.hpp"
#include "engine/scenario/values.hpp"
#include "engine/scene/components.hpp"
#include "player/canvas.hpp"

namespace player {

std::string decimal(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    // 1.5000 as 1.5, 2.0000 as 2, -0.0000 as 0.
    while (!s.empty() && s.back() == '0') s.pop_back();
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

void Recorder::stepped() {
    if (pending_.empty() && !frameLine_) {
        ++idle_;
        return;
    }
    flushIdle();
    for (auto& line : pending_) lines_.push_back(std::move(line));
    pending_.clear();
    if (frameLine_) {
        lines_.push_back(std::move(*frameLine_));
        frameLine_.reset();
    } else {
        idle_ = 1;
    }
}

void Recorder::expect(std::string line) {
    flushIdle();
    lines_.push_back("expect " + std::move(line));
}

std::string Recorder::text() const {
    std::string all;
    for (const auto& line : lines_) all += line + '\n';
    if (idle_ > 0) all += "frames " + std::to_string(idle_) + '\n';
    return all;
}

bool Recorder::save(const std::filesystem::path& file, std::string& why) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text();
    out.close();
    if (!out) {
        why = "cannot write the recording to " + file.string();
        return false;
    }
    return true;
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
        for (const auto& component : object.components()) {
            const auto* behaviour = dynamic_cast<const platform::Behaviour*>(component.get());
            if (!behaviour || component->destroyed() || behaviour->classInfo().name != type) continue;
            for (const auto& info : behaviour->classInfo().fields) {
                if (info.name != field) continue;
                std::string value = engine::scenario::showValue(info.get(*component));
                // A reference compares by the path alone; `print` adds the kind it names.
                if (info.type.kind == platform::ValueKind::Ref) value = value.substr(0, value.find('#'));
                return "field " + path + " " + what + " == " + value;
            }
        }
        why = "'" + path + "' has no behaviour " + type + " with a field " + field;
        return std::nullopt;
    }
    why = "expected position, visible, text or TYPE.FIELD, got '" + what + "'";
    return std::nullopt;
}

}  // namespace player
