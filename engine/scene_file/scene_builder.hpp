#pragma once
// The scene builder: it turns read scenes into live objects of the graph.
//
// A scene loaded now (the current scene) is read, built and shown at once. A background load
// reads and checks its file on a thread of its own from the moment it is asked for, and is due
// `framesBeforeDone` frames later (counting the frame that asked), or one frame later for every
// `bytesReadPerFrame` of its file, whichever is later, so that a large file's read is done before
// the frame that needs it, which never waits for it: from then on it builds its
// objects in slices of at most `objectsPerFrame` a frame (creating them with their components,
// then setting their fields), into a scene slot that no query sees, and shows the whole scene in
// the frame its last slice is built. A small scene is thus complete in the frame it is due, and a
// large one never stalls a frame. The slices are counted in objects, not in time, so that a run
// stays a pure function of its inputs.
//
// An unload asked for a scene still loading cancels the load: its read is dropped, what was
// built goes without a hook (none ever ran), and no error line is written.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/scene/scene_graph.hpp"
#include "engine/scene_file/scene_loader.hpp"

namespace engine {

class SceneBuilder {
public:
    struct Pace {
        int framesBeforeDone = 1;
        std::size_t objectsPerFrame = 2000;
        std::size_t bytesReadPerFrame = std::size_t{256} << 10;
    };

    SceneBuilder(SceneGraph& graph, const SceneLoader& loader, EngineLog& log, Pace pace);
    // Waits for the reads still running.
    ~SceneBuilder();
    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    // Builds a read scene into a new slot named after it, all at once, and shows it.
    void buildNow(const SceneDoc& doc);

    void loadInBackground(std::string_view name);
    void unloadInBackground(std::string_view name);
    // Drops every background load and unload (a scene replaces them all); what was being built
    // goes with the slots the caller unloads.
    void cancelAll();
    // The frame's share of the background work, at the end of the frame.
    void advance();
    // Background loads and unloads asked for and not done yet.
    std::size_t pending() const { return ops_.size(); }

private:
    struct Read {
        std::unique_ptr<SceneDoc> doc;
        std::string error;
    };
    // A scene being built: its objects so far, each node's in file order.
    struct Build {
        std::unique_ptr<SceneDoc> owned;  // a background load's; a scene built now is the caller's
        const SceneDoc* doc = nullptr;
        platform::SceneObject* root = nullptr;
        std::vector<platform::SceneObject*> created;
        std::size_t fieldsSet = 0;
        // Each node's number of children, so that an object's list takes its size at once.
        std::vector<std::uint32_t> childCounts;
        // Whether components of a class are of a handle field's target type: worked out once a
        // scene for each pair met, so that a reference finds its component without a cast.
        struct Takes {
            const platform::ClassInfo* made;
            const platform::RefTarget* target;
            bool takes;
        };
        std::vector<Takes> takes;
        // The distinct tags met so far, each looked up in the program's table once a scene: the
        // first few in a list looked through first (a scene uses a few tags over and over), any
        // further ones by name, so that a scene of thousands of distinct tags builds in linear time.
        std::vector<std::uint32_t> tags;  // their numbers (SceneObject::internTag)
        std::unordered_map<std::string, std::uint32_t> moreTags;
    };
    struct Op {
        std::string name;
        bool load = true;
        bool cancelled = false;
        int framesLeft = 1;
        std::future<Read> read;
        std::unique_ptr<Build> build;
    };

    // The number of a node's tag, looked up once a scene.
    static std::uint32_t tagNumber(Build& build, const std::string& tag);
    // Starts building `doc` into a fresh slot (hidden from queries until it is finished).
    std::unique_ptr<Build> begin(const SceneDoc& doc, bool hidden);
    // Builds up to `budget` objects' worth of `build`, less what it used; true when it is complete
    // (and shown).
    bool buildSome(Build& build, std::size_t& budget);
    // Op `index`'s share of the frame: true when it is done with.
    bool step(std::size_t index, std::size_t& budget);
    void createNode(Build& build, std::size_t index);
    void setFields(Build& build, std::size_t index);
    // What a reference to a built node names: the object, or its first component of the target type.
    platform::Object* target(Build& build, const PendingRef& ref) const;
    // An op is done with; its read, if still running, is kept until it ends.
    void retire(Op& op);

    SceneGraph& graph_;
    const SceneLoader& loader_;
    EngineLog& log_;
    Pace pace_;
    std::vector<Op> ops_;
    std::vector<std::future<Read>> abandoned_;
};

}  // namespace engine
