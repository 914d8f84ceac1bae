/*
 * Plays frames for a scenario and keeps what its commands must remember between them: tapped keys,
 * entry positions, covered errors, and the scene with the frame count at which it came. advance()
 * follows each world step with afterFrame(), which notes a scene change and releases the keys.
 * runStarted() sets the same scene marks for a new run, and beforeFirstFrame() compares the world
 * against them.
 */
#include "engine/scenario/context.hpp"

#include <cstdio>
#include <string_view>

namespace engine::scenario {

void Context::advance(int count) {
    for (int i = 0; i < count && !interrupted(); ++i) {
        world().step();
        afterFrame();
    }
}

void Context::afterFrame() {
    if (!session_.running()) return;
    // A scene that replaced the current one at the end of this frame plays its first frame next.
    if (std::string current = world().currentScene(); current != scene_) {
        scene_ = std::move(current);
        sceneSince_ = world().time().frameCount();
    }
    if (releaseAfterNextFrame_.empty()) return;
    // Queued after the step that saw the key down, so the next step sees it go up.
    for (const int code : releaseAfterNextFrame_) world().engineInput().queueKey(code, false);
    releaseAfterNextFrame_.clear();
}

void Context::say(std::string_view text) {
    if (narration_) *narration_ << text << '\n';
}

void Context::rememberEntry(std::string_view path, std::string_view target, platform::Vec3 position) {
    // A later entry into the same target replaces the earlier position.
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
    // Growing keeps earlier marks and starts new lines as uncovered; a matching error logged after
    // this call needs a call of its own.
    covered_.resize(history.size(), false);
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].level == LogLevel::Error && history[i].text.find(part) != std::string::npos) covered_[i] = true;
    }
}

std::vector<const LogLine*> Context::uncoveredErrors(std::size_t from) const {
    std::vector<const LogLine*> lines;
    const auto& history = session_.history();
    for (std::size_t i = from; i < history.size(); ++i) {
        // Lines logged since the last coverErrors() lie past the end of covered_ and count as
        // uncovered.
        const bool covered = i < covered_.size() && covered_[i];
        if (history[i].level == LogLevel::Error && !covered) lines.push_back(&history[i]);
    }
    return lines;
}

std::string Context::clockNote() {
    if (!session_.running()) return "no run";
    char note[96];
    const double game = world().time().gameTime();
    const double real = world().engineTime().realTime();
    const auto frame = static_cast<long long>(world().time().frameCount());
    // Shown alike to the hundredth, the two times read as one.
    char gameText[32];
    char realText[32];
    std::snprintf(gameText, sizeof gameText, "%.2f", game);
    std::snprintf(realText, sizeof realText, "%.2f", real);
    // Compares the printed texts, not the numbers: 1.016 and 1.021 both print as 1.02, so the note
    // gives one time.
    if (std::string_view(gameText) == realText) {
        std::snprintf(note, sizeof note, "frame %lld, %s s", frame, gameText);
    } else {
        std::snprintf(note, sizeof note, "frame %lld, %s s real, %s s game", frame, realText, gameText);
    }
    return note;
}

void Context::runStarted() {
    scene_ = session_.running() ? world().currentScene() : std::string();
    sceneSince_ = session_.running() ? world().time().frameCount() : 0;
}

bool Context::beforeFirstFrame() {
    if (!session_.running()) return false;
    // If the scene came at frame count 61, this is true until the count reaches 62.
    return world().currentScene() == scene_ && world().time().frameCount() == sceneSince_;
}

std::string Context::firstFrameNote() {
    if (!beforeFirstFrame()) return {};
    return " (before " + scene_ + "'s first frame: no start-up hook has run yet)";
}

}  // namespace engine::scenario
