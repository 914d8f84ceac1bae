#pragma once
// The canvas as the window shows it: every text label and button of the loaded scenes, on the
// headless screen (1920 by 1080, from its bottom-left) scaled to the window. An element whose object
// has a position other than 0 0 0 stands with its centre there, in headless pixels; the others are
// laid out by the window: the elements of one parent form a panel, a column of rows, and the panels
// follow each other along the top of the screen, in scene order, wrapping to a new row of panels.

#include <string>
#include <vector>

#include "platform/components.hpp"
#include "platform/math.hpp"

namespace engine {
class World;
}

namespace player {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // window pixels from the top-left
    bool contains(platform::Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

struct CanvasItem {
    std::string path;  // as a scenario finds it
    Rect rect;
    std::string text;
    bool button = false;
    bool clickable = false;
    platform::Ref<platform::Button> target;
};

struct CanvasPanel {
    std::string path;
    Rect rect;
};

struct CanvasLayout {
    std::vector<CanvasPanel> panels;
    std::vector<CanvasItem> items;
    // The clickable button under a window point, the one drawn last first; null when none.
    const CanvasItem* buttonAt(platform::Vec2 point) const;
};

// Headless-screen sizes of the window's own layout.
inline constexpr float kRowHeight = 48.0f;
inline constexpr float kItemWidth = 330.0f;
inline constexpr float kPanelGap = 16.0f;
inline constexpr float kTextSize = 28.0f;

CanvasLayout layoutCanvas(engine::World& world, int width, int height);
// Draws the layout on ImGui's background draw list, over the scene and under the tool windows.
void drawCanvas(const CanvasLayout& layout, int height);

// The path by which a scenario finds the object: plain in the current scene, "Scene:Path" in
// another loaded one, "persistent:Path" among those that survive loads.
std::string findablePath(engine::World& world, const platform::SceneObject& object);
// A window point as a point of the headless screen, and back.
platform::Vec2 toHeadless(platform::Vec2 window, int width, int height);

}  // namespace player
