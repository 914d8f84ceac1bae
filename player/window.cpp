/*
 * Opens an SDL window with an OpenGL 3.3 core context and runs Dear ImGui in it. Each frame the
 * caller drains poll, calls beginFrame, builds its ImGui windows and calls endFrame, which draws
 * them into the back buffer; present then swaps that buffer to the screen. A screenshot reads the
 * back buffer, so it belongs between endFrame and present.
 */
#include "player/window.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace player {

// A constructor that throws gets no destructor call, so each failure path undoes by hand what
// succeeded before it.
Window::Window(const std::string& title, int width, int height) : width_(width), height_(height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window_) {
        // Copied before the cleanup, since the SDL calls there can replace the error text.
        const std::string why = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("no window: " + why);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        const std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_Quit();
        throw std::runtime_error("no OpenGL 3.3 context: " + why);
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(0);  // the player paces its frames itself
    // The drawable's size in pixels can differ from the size asked for, and screenshot sizes its
    // buffer by it.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside whoever started it
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// ImGui's backends go first: the renderer deletes its GL objects, which needs the context still
// alive.
Window::~Window() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool Window::poll(SDL_Event& event) {
    if (!SDL_PollEvent(&event)) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    return true;
}

void Window::beginFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void Window::endFrame() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::present() { SDL_GL_SwapWindow(window_); }

bool Window::imguiCovers(float x, float y) const {
    // By the windows of the last frame drawn, at the event's own point: under Xvfb, or with events
    // from a script, the pointer that ImGui tracks may be elsewhere.
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        // WasActive is the last frame's state, so the test also works before this frame's windows
        // are built.
        if (!window->WasActive || window->Hidden || (window->Flags & ImGuiWindowFlags_NoInputs)) continue;
        if (window->Rect().Contains(ImVec2{x, y})) return true;
    }
    return false;
}
bool Window::imguiWantsKeys() const { return ImGui::GetIO().WantCaptureKeyboard; }

bool Window::screenshot(const std::filesystem::path& file, std::string& why) const {
    const auto w = static_cast<std::size_t>(width_);
    const auto h = static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> pixels(w * h * 3);
    // Packs rows without padding: at a width of 3 a row takes 9 bytes, where the default alignment
    // of 4 would space rows 12 apart and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run from the bottom; a PNG's from the top.
    std::vector<std::uint8_t> flipped(pixels.size());
    for (std::size_t row = 0; row < h; ++row) {
        // With h = 4, row 0 of the PNG comes from GL's row 3, and row 3 from GL's row 0.
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w * 3), w * 3,
                    flipped.begin() + static_cast<std::ptrdiff_t>(row * w * 3));
    }
    if (!stbi_write_png(file.c_str(), width_, height_, 3, flipped.data(), width_ * 3)) {
        why = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace player
