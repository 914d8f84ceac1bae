/*
 * Translates keys between SDL and the engine in both directions, and parses a script of window
 * events into a list sorted by frame. readScript uses sdlKeyOf to store SDL keys, and engineKey
 * turns such keys into engine codes when they come back as events. Parsing stops at the first bad
 * line and reports it, so a caller gets the whole script or none of it.
 */
#include "player/events.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/core/services.hpp"

namespace player {
namespace {

struct NamedKey {
    std::int32_t sdl;
    const char* name;
};

// Keys outside ASCII, by the engine's names.
constexpr std::array kSpecialKeys{
    NamedKey{SDLK_UP, "UpArrow"},         NamedKey{SDLK_DOWN, "DownArrow"},       NamedKey{SDLK_RIGHT, "RightArrow"},
    NamedKey{SDLK_LEFT, "LeftArrow"},     NamedKey{SDLK_LSHIFT, "LeftShift"},     NamedKey{SDLK_RSHIFT, "RightShift"},
    NamedKey{SDLK_LCTRL, "LeftControl"},  NamedKey{SDLK_RCTRL, "RightControl"},   NamedKey{SDLK_LALT, "LeftAlt"},
    NamedKey{SDLK_RALT, "RightAlt"},
};

// Accepts a word only if all of it is the number: "12x" parses as 12 but is refused because the
// end is not reached.
template <typename T>
bool number(const std::string& word, T& out) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

}  // namespace

int engineKey(std::int32_t sdlKey) {
    for (const auto& key : kSpecialKeys) {
        if (key.sdl == sdlKey) return engine::keyCode(key.name);
    }
    // Printable keys and the ASCII controls are numbered alike in SDL and in the engine.
    if (sdlKey > 0 && sdlKey < 128 && !engine::keyName(sdlKey).empty()) return sdlKey;
    return -1;
}

// The reverse of engineKey. Outside the table only codes 1 to 127 pass, because only there do the
// two numberings agree.
std::int32_t sdlKeyOf(const std::string& name) {
    for (const auto& key : kSpecialKeys) {
        if (name == key.name) return key.sdl;
    }
    const int code = engine::keyCode(name);
    return code > 0 && code < 128 ? code : -1;
}

std::optional<std::vector<ScriptEvent>> readScript(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file);
    if (!in) {
        why = file.string() + ": expected a script file that can be read";
        return std::nullopt;
    }
    std::vector<ScriptEvent> events;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        std::istringstream line(text);
        std::vector<std::string> words;
        for (std::string word; line >> word;) words.push_back(word);
        // The empty test must come first, since words[0] does not exist on a blank line.
        if (words.empty() || words[0][0] == '#') continue;
        auto fail = [&](const std::string& expected) {
            why = file.string() + ":" + std::to_string(lineNumber) + ": expected " + expected;
            return std::nullopt;
        };
        ScriptEvent event;
        event.line = lineNumber;
        if (!number(words[0], event.frame) || event.frame < 0) return fail("a frame number (0 or more) first, got '" + words[0] + "'");
        const std::string what = words.size() > 1 ? words[1] : "";
        // The word count, frame included, tells the two click forms apart: four words are
        // coordinates, three are a path. Words split at white space, so a path is one word here.
        if (what == "key" && words.size() == 4 && (words[2] == "down" || words[2] == "up")) {
            event.kind = words[2] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
            event.key = sdlKeyOf(words[3]);
            if (event.key < 0) return fail("a key name (w, Space, LeftShift, Escape ...), got '" + words[3] + "'");
        } else if (what == "click" && words.size() == 4) {
            event.kind = ScriptEvent::Kind::ClickAt;
            if (!number(words[2], event.x) || !number(words[3], event.y)) return fail("click X Y in window pixels");
        } else if (what == "click" && words.size() == 3) {
            event.kind = ScriptEvent::Kind::ClickOn;
            event.path = words[2];
        } else if (what == "expect" && words.size() == 4) {
            // The kind is stored unchecked; a wrong one shows only when the event's frame comes.
            event.kind = ScriptEvent::Kind::Expect;
            event.what = words[2];
            event.path = words[3];
        } else if (what == "edit" && words.size() >= 5) {
            event.kind = ScriptEvent::Kind::Edit;
            event.path = words[2];
            event.what = words[3];
            // Rejoins the value with single spaces, so a run of spaces inside it becomes one.
            for (std::size_t i = 4; i < words.size(); ++i) event.value += (i > 4 ? " " : "") + words[i];
        } else if (what == "quit" && words.size() == 2) {
            event.kind = ScriptEvent::Kind::Quit;
        } else {
            return fail("key down|up NAME, click X Y, click PATH, expect KIND PATH, edit PATH TYPE.FIELD VALUE or quit after the frame");
        }
        events.push_back(std::move(event));
    }
    // Injection stops at the first event of a later frame, so the list must be sorted. The stable
    // sort keeps file order within a frame, so a key's down stays before its up.
    std::stable_sort(events.begin(), events.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return events;
}

}  // namespace player
