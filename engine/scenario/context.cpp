/*
 * Drives the running world one frame at a time for scenario steps and keeps what must outlast a
 * single step. advance() steps the world and then calls afterFrame(), which queues the release of
 * tapped keys. Error lines are tracked by their index in the session's history: coverErrors()
 * marks the expected ones, and uncoveredErrors() returns pointers to the rest.
 */
#include "engine/scenario/context.hpp"

#include <cstdio>

namespace engine::scenario {

void Context::advance(int count) {
    for (int i = 0; i < count && !interrupted(); ++i) {
        world().step();
        afterFrame();
    }
}

void Context::afterFrame() {
    // Without a run there is no world to queue into, so the keys stay listed.
    if (releaseAfterNextFrame_.empty() || !session_.running()) return;
    for (const int code : releaseAfterNextFrame_) world().engineInput().queueKey(code, false);
    releaseAfterNextFrame_.clear();
}

void Context::say(std::string_view text) {
    if (narration_) *narration_ << text << '\n';
}

void Context::rememberEntry(std::string_view path, std::string_view target, platform::Vec3 position) {
    entries_[{std::string(path), std::string(target)}] = position;
}

std::optional<platform::Vec3> Context::entryOf(std::string_view path, std::string_view target) const {
    const auto it = entries_.find({std::string(path), std::string(target)});
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

int Context::framesFor(double seconds) { return world().framesFor(seconds); }

void Context::coverErrors(std::string_view part) {
    const auto& history = session_.history();
    // Growing keeps earlier marks and starts new lines uncovered.
    covered_.resize(history.size(), false);
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].level == LogLevel::Error && history[i].text.find(part) != std::string::npos) covered_[i] = true;
    }
}

std::vector<const LogLine*> Context::uncoveredErrors() const {
    std::vector<const LogLine*> lines;
    const auto& history = session_.history();
    for (std::size_t i = 0; i < history.size(); ++i) {
        // Lines logged since the last coverErrors() lie past the end of covered_ and count as
        // uncovered.
        const bool covered = i < covered_.size() && covered_[i];
        if (history[i].level == LogLevel::Error && !covered) lines.push_back(&history[i]);
    }
    return lines;
}

std::string Context::clockNote() {
    if (!session_.running()) return "no run";
    char note[64];
    std::snprintf(note, sizeof note, "frame %lld, %.2f s", static_cast<long long>(world().time().frameCount()),
                  world().time().gameTime());
    return note;
}

}  // namespace engine::scenario
