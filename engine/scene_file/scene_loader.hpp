#pragma once
// Scene files: one JSON file per scene, `<scenes>/<Name>.json`.
//
//   { "animators": { "Pulse": { "default": "idle",
//                               "states": [ {"name": "idle"},
//                                           {"name": "bigsmall", "duration": 0.4, "next": "idle"} ] } },
//     "objects": [ { "name": "Canvas", "tag": "Untagged", "active": true,
//                    "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//                    "components": [ {"type": "TextLabel", "text": "0"},
//                                    {"type": "Money_kanchox", "VoskiTxt": "Canvas/Coins"} ],
//                    "children": [ ... ] } ] }
//
// An object with "template": true is kept to be spawned and is never active in hierarchy. The
// top-level "textures" ({"file", "size"}) and "materials" ({"shader", "texture", "colour", "floats",
// "renderQueue"}) tables, and "animators", hold the assets that fields of those kinds name; an
// animator state's "events" ([{"time", "op"}]) name operations of the behaviours beside it.
//
// A component's "type" is an engine component kind or a behaviour class; a behaviour's other keys
// are its bound fields. A handle field names an object by its path from the scene root; the field's
// type says which of the object's components is meant ("Canvas/Coins#TextLabel" says it again).
// Reading checks the whole file: every error names the file, the object path and the field. A key
// given twice in one object, a number beyond float range in a float setting and objects nested
// deeper than kMaxDepth are refused; reading takes time in proportion to the file's size.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/scene/component_kinds.hpp"
#include "engine/scene/scene_assets.hpp"
#include "platform/binder.hpp"
#include "platform/clip_player.hpp"
#include "platform/components.hpp"
#include "platform/registry.hpp"

namespace engine {

struct PendingRef {
    std::int32_t node = -1;  // -1: an empty handle
    const platform::RefTarget* target = nullptr;  // the field's, in the class's table
};

struct HandlerDoc;
// Scene handlers of an event field, as the file lists them.
struct PendingEvent {
    std::vector<HandlerDoc> handlers;
};

struct PendingValue {
    std::variant<std::monostate, std::int32_t, float, bool, std::string, platform::Vec3, PendingRef,
                 std::vector<PendingValue>, std::shared_ptr<const platform::AnimatorController>,
                 std::shared_ptr<platform::Material>, std::shared_ptr<const platform::Texture>, PendingEvent>
        data;
};

struct HandlerDoc {
    std::int32_t node = -1;
    const platform::ClassInfo* behaviour = nullptr;
    const platform::OpInfo* op = nullptr;
    PendingValue arg;
};

// A field or setting with its value, as the file gives it.
using FieldDoc = std::pair<const platform::FieldInfo*, PendingValue>;

// A behaviour with its fields, or an engine component with its settings, as the file gives them:
// its fields are the scene's `fieldCount` from `firstField`, in key order.
struct ComponentDoc {
    const platform::ClassInfo* behaviour = nullptr;  // a behaviour's class, or
    const ComponentKind* engineKind = nullptr;       // an engine component's kind
    bool enabled = true;
    std::uint32_t firstField = 0;
    std::uint32_t fieldCount = 0;
};

struct NodeDoc {
    // Each member from its initializer below, and nothing zeroed first (as `NodeDoc()` would be
    // without a constructor of its own).
    NodeDoc() noexcept {}

    std::string name;
    std::string tag = "Untagged";
    bool active = true;
    bool isTemplate = false;  // "template": true
    platform::Vec3 position{0.0f};
    platform::Quat rotation = platform::identityRotation();
    platform::Vec3 scale{1.0f};
    std::int32_t parent = -1;
    std::uint32_t firstComponent = 0;  // its components: the scene's `componentCount` from `firstComponent`
    std::uint32_t componentCount = 0;
};

// A checked scene, ready to be built; nodes in file order, each after its parent. Every object's
// components sit in one list, and every component's fields in another, each object's and each
// component's side by side, so that a scene of any size is a few blocks of memory.
struct SceneDoc {
    // A scene's lists take the memory of those of the last scene this thread dropped, so that one
    // large scene after another reuses memory already mapped instead of faulting in fresh pages.
    SceneDoc();
    ~SceneDoc();
    SceneDoc(SceneDoc&&) noexcept = default;
    SceneDoc& operator=(SceneDoc&&) noexcept = default;

    std::string name;
    std::vector<NodeDoc> nodes;
    std::vector<ComponentDoc> components;
    std::vector<FieldDoc> fields;
    // The file's named assets (textures, materials, state machines), which the scene's slot keeps
    // while it is loaded; null when the file lists none.
    std::shared_ptr<const SceneAssets> assets;

    std::span<const ComponentDoc> componentsOf(const NodeDoc& node) const {
        return std::span<const ComponentDoc>(components).subspan(node.firstComponent, node.componentCount);
    }
    std::span<const FieldDoc> fieldsOf(const ComponentDoc& component) const {
        return std::span<const FieldDoc>(fields).subspan(component.firstField, component.fieldCount);
    }
};

class SceneLoader {
public:
    // Objects nest at most this many levels deep in a scene file; a deeper one is refused.
    static constexpr int kMaxDepth = 256;
    // JSON values nest at most this many levels (an object level is two: the object and its
    // "children" list); a deeper file is refused before any code walks it.
    static constexpr std::size_t kMaxValueNesting = 2 * static_cast<std::size_t>(kMaxDepth) + 8;

    // A scene file larger than this is refused unread.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

    SceneLoader(const platform::Registry& registry, std::filesystem::path scenesDir);

    // Why `name` cannot name a scene file of the folder ("a name holds no '/'"); empty when it can.
    // A name is no path: no '/', no '..', no control character, not empty.
    static std::string nameProblem(std::string_view name);
    // A name as messages show it: quoted, with control bytes written as \xNN.
    static std::string quotedName(std::string_view name);

    // A scene given as text, found before the scene folder (tests and tools).
    void addSource(std::string name, std::string text);
    bool exists(std::string_view name) const;
    // The file name a scene is read from, as messages show it (control bytes as \xNN).
    std::string fileName(std::string_view name) const;
    // The size in bytes of the scene's text or file; 0 when there is none.
    std::size_t size(std::string_view name) const;

    // Reads and checks a scene; null with `error` set when it cannot be used.
    std::unique_ptr<SceneDoc> read(std::string_view name, std::string& error) const;
    // Checks scene text as if it were the file `file`.
    std::unique_ptr<SceneDoc> parse(std::string_view name, std::string_view file, std::string_view text,
                                    std::string& error) const;

private:
    const platform::Registry& registry_;
    std::filesystem::path scenesDir_;
    std::map<std::string, std::string, std::less<>> sources_;
};

}  // namespace engine
