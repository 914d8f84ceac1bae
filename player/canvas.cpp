/*
 * Turns the active labels and buttons of the loaded scenes into window rectangles, paints them and
 * finds the button under a point. layoutCanvas starts a Placer and sends it through the scenes;
 * its place method recurses down the object tree and appends to one layout. Drawing and hit
 * testing both read that layout, so a click meets what was painted when both use the same window
 * size and scene state.
 */
#include "player/canvas.hpp"

#include <imgui.h>

#include "engine/frame/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/components.hpp"

namespace player {
namespace {

using platform::SceneObject;

constexpr ImU32 kPanelColour = IM_COL32(20, 24, 36, 190);
constexpr ImU32 kButtonColour = IM_COL32(40, 110, 210, 255);
constexpr ImU32 kDisabledColour = IM_COL32(90, 95, 105, 255);
constexpr ImU32 kBorderColour = IM_COL32(230, 235, 245, 255);
constexpr ImU32 kTextColour = IM_COL32(255, 255, 255, 255);

// The walk's state, shared by all scenes: nextX and nextY are the top-left of the next panel,
// rowBottom the lowest edge reached so far. A later scene's panels therefore continue where the
// earlier ones stopped.
struct Placer {
    engine::World& world;
    float sx, sy;  // window pixels per headless pixel
    float width;   // window width
    CanvasLayout layout;
    float nextX, nextY, rowBottom;

    static bool isElement(const SceneObject& object) {
        return object.findComponent<engine::TextLabelComponent>() || object.findComponent<engine::ButtonComponent>();
    }

    // Fills everything but the rectangle, which the caller sets. A button without a label of its
    // own shows its object's name.
    CanvasItem itemOf(const SceneObject& object) {
        CanvasItem item;
        item.path = findablePath(world, object);
        const auto* label = object.findComponent<engine::TextLabelComponent>();
        const auto* button = object.findComponent<engine::ButtonComponent>();
        item.text = label ? label->text() : object.name();
        if (button) {
            item.button = true;
            // A button that cannot be clicked is still laid out; it is painted grey and buttonAt
            // passes over it.
            item.clickable = button->activeAndEnabled() && button->interactable;
            item.target = platform::Ref<platform::Button>(const_cast<engine::ButtonComponent*>(button));
        }
        return item;
    }

    // The elements that are the object's own children, as one panel; then its other children.
    void place(const SceneObject& parent) {
        std::vector<const SceneObject*> rows;
        for (const SceneObject* child : parent.children()) {
            if (child->destroyed() || !child->activeInHierarchy() || !isElement(*child)) continue;
            rows.push_back(child);
        }
        std::vector<const SceneObject*> flowing;
        for (const SceneObject* row : rows) {
            if (row->localPosition() == platform::Vec3{0.0f}) {
                flowing.push_back(row);
                continue;
            }
            CanvasItem item = itemOf(*row);
            const platform::Vec3 at = row->localPosition();
            // The position is a centre measured from the bottom, the rectangle a corner measured
            // from the top. In a 1920 by 1080 window, (960, 540) gives x = 960 - 165 = 795 and y =
            // 1080 - 540 - 24 = 516.
            item.rect = {(at.x - kItemWidth * 0.5f) * sx, (engine::kHeadlessScreen.y - at.y - kRowHeight * 0.5f) * sy, kItemWidth * sx,
                         kRowHeight * sy};
            layout.items.push_back(std::move(item));
        }
        if (!flowing.empty()) {
            const float w = (kItemWidth + 2 * kPanelGap) * sx;
            const float h = (static_cast<float>(flowing.size()) * kRowHeight + 2 * kPanelGap) * sy;
            // Wraps when the panel would cross the right edge, but not at the start of a row,
            // where wrapping would gain no room. At scale 1 panels start at 16, 394, 772, 1150 and
            // 1528; a sixth at 1906 would end at 2268, so it wraps.
            if (nextX + w > width && nextX > kPanelGap * sx) {
                nextX = kPanelGap * sx;
                nextY = rowBottom + kPanelGap * sy;
            }
            layout.panels.push_back({findablePath(world, parent), {nextX, nextY, w, h}});
            float y = nextY + kPanelGap * sy;
            for (const SceneObject* row : flowing) {
                CanvasItem item = itemOf(*row);
                // Rows are 48 apart but 42 tall, which leaves a gap between neighbours.
                item.rect = {nextX + kPanelGap * sx, y, kItemWidth * sx, (kRowHeight - 6.0f) * sy};
                y += kRowHeight * sy;
                layout.items.push_back(std::move(item));
            }
            nextX += w + kPanelGap * sx;
            rowBottom = std::max(rowBottom, nextY + h);
        }
        // Elements are visited again as parents, so a label inside a button gets a panel of its
        // own, after its parent's.
        for (const SceneObject* child : parent.children()) {
            if (!child->destroyed() && child->activeInHierarchy()) place(*child);
        }
    }
};

}  // namespace

std::string findablePath(engine::World& world, const SceneObject& object) {
    const std::string scene = object.sceneName();
    if (scene == engine::World::kPersistentScene) return "persistent:" + object.path();
    if (scene.empty() || scene == world.currentScene()) return object.path();
    return scene + ":" + object.path();
}

// Flips y as well as scaling: in a 1280 by 720 window, (640, 180) becomes (960, 810). Both sizes
// must be above zero.
platform::Vec2 toHeadless(platform::Vec2 window, int width, int height) {
    return {window.x * engine::kHeadlessScreen.x / static_cast<float>(width),
            (static_cast<float>(height) - window.y) * engine::kHeadlessScreen.y / static_cast<float>(height)};
}

// The result points into items, so it is valid only while this layout lives unchanged.
const CanvasItem* CanvasLayout::buttonAt(platform::Vec2 point) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->button && it->clickable && it->rect.contains(point)) return &*it;
    }
    return nullptr;
}

CanvasLayout layoutCanvas(engine::World& world, int width, int height) {
    const float sx = static_cast<float>(width) / engine::kHeadlessScreen.x;
    const float sy = static_cast<float>(height) / engine::kHeadlessScreen.y;
    Placer placer{world, sx, sy, static_cast<float>(width), {}, kPanelGap * sx, kPanelGap * sy, kPanelGap * sy};
    std::vector<std::string> scenes = world.loadedScenes();
    scenes.emplace_back(engine::World::kPersistentScene);
    for (const std::string& scene : scenes) {
        const auto& roots = world.roots(scene);
        if (roots.empty()) continue;
        // The scene's own root holds its top objects: elements among them form a panel of their own.
        if (const SceneObject* top = (*roots.begin())->parent()) {
            placer.place(*top);
            continue;
        }
        for (const SceneObject* root : roots) {
            if (!root->destroyed() && root->activeInHierarchy()) placer.place(*root);
        }
    }
    // A member of a local is not moved by itself on return; without the move the whole layout
    // would be copied.
    return std::move(placer.layout);
}

void drawCanvas(const CanvasLayout& layout, int height) {
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    const float sy = static_cast<float>(height) / engine::kHeadlessScreen.y;
    const float textSize = kTextSize * sy;
    for (const CanvasPanel& panel : layout.panels) {
        draw->AddRectFilled({panel.rect.x, panel.rect.y}, {panel.rect.x + panel.rect.w, panel.rect.y + panel.rect.h}, kPanelColour, 6.0f);
    }
    for (const CanvasItem& item : layout.items) {
        const ImVec2 min{item.rect.x, item.rect.y};
        const ImVec2 max{item.rect.x + item.rect.w, item.rect.y + item.rect.h};
        if (item.button) {
            draw->AddRectFilled(min, max, item.clickable ? kButtonColour : kDisabledColour, 4.0f);
            draw->AddRect(min, max, kBorderColour, 4.0f);
        }
        // Cuts a long text at its item's edge, so that it does not run over its neighbours.
        draw->PushClipRect(min, max, true);
        draw->AddText(ImGui::GetFont(), textSize, {min.x + 8.0f * sy, min.y + (item.rect.h - textSize) * 0.5f}, kTextColour, item.text.c_str());
        draw->PopClipRect();
    }
}

}  // namespace player
