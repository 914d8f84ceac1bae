#pragma once
// The window: SDL2 with an OpenGL 3.3 core context, and Dear ImGui on its SDL2 and OpenGL 3
// backends.

#include <filesystem>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace player {

class Window {
public:
    // Throws std::runtime_error naming what failed (no display, no OpenGL 3.3).
    Window(const std::string& title, int width, int height);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The next event, handed to ImGui too; false when there is none.
    bool poll(SDL_Event& event);
    void beginFrame();
    // Draws ImGui's frame over what was drawn.
    void endFrame();
    void present();
    // The drawing's pixels as a PNG; false with `why` set when it cannot be written.
    bool screenshot(const std::filesystem::path& file, std::string& why) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // Whether one of ImGui's windows lies under the window point, so that a click there is its.
    bool imguiCovers(float x, float y) const;
    bool imguiWantsKeys() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_;
    int height_;
};

}  // namespace player
