#pragma once
// The window's events as the game hears them: SDL keys as the engine's key codes, and a script of
// events injected into SDL's own queue on given frames (`--script`), so a test plays the window as
// a person does.
//
// A script line is `FRAME WHAT`, FRAME counting the frames stepped so far (0: before the first):
//   FRAME key down|up NAME     a key, by the engine's name (w, Space, LeftShift, Escape ...)
//   FRAME click X Y            a left click at window pixels X Y from the top-left
//   FRAME click PATH           a left click at the centre of the canvas element on PATH, or else
//                              where the camera shows the object on PATH
//   FRAME expect KIND PATH     what the inspector's expect buttons add to the recording: KIND is
//                              position, visible, text or a component field as TYPE.FIELD
//   FRAME edit PATH TYPE.FIELD VALUE
//                              what the inspector's edit box does: sets a behaviour's field
//   FRAME quit                 closes the window
// Blank lines and lines starting with # are skipped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player {

// The engine's code of an SDL key, or -1 for a key the game does not read.
int engineKey(std::int32_t sdlKey);
// The SDL key of the engine's key name, or -1.
std::int32_t sdlKeyOf(const std::string& name);

struct ScriptEvent {
    enum class Kind { KeyDown, KeyUp, ClickAt, ClickOn, Expect, Edit, Quit };
    std::int64_t frame = 0;
    Kind kind = Kind::Quit;
    std::int32_t key = 0;
    float x = 0, y = 0;
    std::string path;
    std::string what;   // for Expect and Edit: the kind, or TYPE.FIELD
    std::string value;  // for Edit
    int line = 0;
};

// The script's events in frame order; nullopt with `why` set ("FILE:LINE: expected ...").
std::optional<std::vector<ScriptEvent>> readScript(const std::filesystem::path& file, std::string& why);

}  // namespace player
