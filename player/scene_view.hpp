#pragma once
// What the window draws of the world: the main camera's view of the ground, every renderer (and
// every solid collider or character controller that has none) as a lit box turned as its object is,
// or a sphere, in its material's colour (a box with its material's texture, where the file is there),
// and the point lights. `collectScene` reads the world into plain lists; `SceneRenderer` draws them with
// one instanced draw call per shape.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/math.hpp"

namespace engine {
class World;
}

namespace player {

enum class Shape : std::uint8_t { Box, Sphere };

// One drawn thing: a box of half extents `half` about `centre`, turned by `rotation` (a unit
// quaternion as x, y, z, w: its object's world rotation), or a sphere of radius `half.x`.
struct Instance {
    platform::Vec3 centre{0.0f};
    platform::Vec3 half{0.5f};
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct PointLightDraw {
    platform::Vec3 position{0.0f};
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    float range = 10.0f;
    float intensity = 1.0f;
};

// The view of the main camera for a window of `width` by `height` pixels.
struct View {
    bool hasCamera = false;
    glm::mat4 viewProjection{1.0f};
    platform::Vec3 eye{0.0f};
};

// The boxes whose material has a texture of one file (as the scene file names it).
struct TexturedBoxes {
    std::string file;
    std::vector<Instance> boxes;
};

struct SceneDraw {
    View view;
    std::vector<Instance> boxes;
    std::vector<Instance> spheres;
    std::vector<TexturedBoxes> textured;
    std::vector<PointLightDraw> lights;
    // Where a named object was drawn, for the layout file: its path, shape and colour.
    struct Drawn {
        std::string path;
        Shape shape;
        Instance instance;
    };
    std::vector<Drawn> named;  // filled only when asked for
};

// The colour of solid colliders that no renderer draws, and of the ground and the sky.
inline constexpr std::array<float, 4> kColliderColour{0.78f, 0.62f, 0.36f, 1.0f};
inline constexpr std::array<float, 4> kGroundColour{0.32f, 0.42f, 0.30f, 1.0f};
inline constexpr std::array<float, 4> kSkyColour{0.56f, 0.72f, 0.90f, 1.0f};
// The ground: a square this many metres on a side about the camera, just below height 0.
inline constexpr float kGroundSize = 4000.0f;

View mainView(engine::World& world, int width, int height);
// Everything drawn this frame; `withNames` also lists each drawn object's path.
SceneDraw collectScene(engine::World& world, int width, int height, bool withNames);
// Where a world point lands in a window of `width` by `height` (pixels from the top-left); false
// when it lies behind the camera.
bool project(const View& view, platform::Vec3 point, int width, int height, platform::Vec2& out);

class SceneRenderer {
public:
    // Texture files are read from `textureFolder` (a scene file names them from the folder it is in).
    explicit SceneRenderer(std::filesystem::path textureFolder = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears to the sky and draws the ground and the instances.
    void draw(const SceneDraw& scene, int width, int height);
    // Draws the boxes one draw call each (the baseline the benchmark compares the instanced draw with).
    void drawOneByOne(const SceneDraw& scene, int width, int height);

private:
    struct Mesh {
        unsigned vao = 0, vertices = 0, indices = 0, instances = 0;
        int indexCount = 0;
        std::size_t capacity = 0;
    };
    void upload(Mesh& mesh, const std::vector<Instance>& instances);
    void begin(const SceneDraw& scene, int width, int height);
    static Mesh makeMesh(const std::vector<float>& vertices, const std::vector<unsigned>& indices);
    // Points the bound mesh's instance attributes at the instance buffer from instance `first` on.
    static void pointInstances(std::size_t first);
    // The GL texture of the file, read on first use; 0 when it cannot be read (said once a file).
    unsigned texture(const std::string& file);

    unsigned program_ = 0;
    Mesh box_;
    Mesh sphere_;
    std::filesystem::path textureFolder_;
    std::map<std::string, unsigned, std::less<>> textures_;
};

}  // namespace player
