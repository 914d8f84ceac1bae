#pragma once
// Facts about the running application that the game branches on.

namespace platform {

// Where the game runs: on the phone, or inside the engine's editor (no Android runtime there).
enum class RunPlatform { Android, Editor };

class AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual RunPlatform runPlatform() const = 0;
    bool inEditor() const { return runPlatform() == RunPlatform::Editor; }
};

}  // namespace platform
