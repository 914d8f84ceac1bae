#pragma once
// What the window draws of the world: the main camera's view of the ground, every renderer (and
// every solid collider or character controller that has none) as a lit box or sphere in its material's colour, and the
// point lights. `collectScene` reads the world into plain lists; `SceneRenderer` draws them with
// one instanced draw call per shape.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/math.hpp"

namespace engine {
class World;
}

namespace player {

enum class Shape : std::uint8_t { Box, Sphere };

// One drawn thing: an axis-aligned box (or a sphere of radius `half.x`) about `centre`.
struct Instance {
    platform::Vec3 centre{0.0f};
    platform::Vec3 half{0.5f};
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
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

struct SceneDraw {
    View view;
    std::vector<Instance> boxes;
    std::vector<Instance> spheres;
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
    SceneRenderer();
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

    unsigned program_ = 0;
    Mesh box_;
    Mesh sphere_;
};

}  // namespace player
