/*
 * Draws the game's world as lit boxes and spheres with OpenGL. Each frame, collectScene reads the
 * world into plain lists of instances, textured batches and lights, seen through the view that
 * mainView builds from the main camera; SceneRenderer then uploads those lists and draws them
 * without touching the world again. The renderer keeps one box mesh and one sphere mesh, each with
 * a buffer of instances that is refilled for every list, and a cache of textures by file. Its
 * constructor, drawing and destructor all need the GL context to be current.
 */
#include "player/scene_view.hpp"

// Must come before glext.h, which declares the functions of newer GL versions only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <memory>
#include <numbers>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/trigonometric.hpp>

#include "engine/dynamics/bodies.hpp"
#include "engine/frame/world.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/cameras.hpp"
#include "engine/render/projectors.hpp"

namespace player {
namespace {

using platform::Vec3;

// The shader's light arrays are written with the same 8; change both together, or the uniform
// uploads and the arrays no longer agree.
constexpr int kMaxLights = 8;

// Places a unit mesh by its instance: scaled by the half size, turned, then moved to the centre. A
// face turned away from the sun keeps a light of 0.5 and one facing it gets 1.0. A point light
// fades by the square of what is left of its range: at half the range, 0.5 * 0.5 = 0.25 of its
// strength. Normals skip the scale, which changes no direction on an axis-aligned face or an
// evenly scaled sphere.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 iCentre;
layout(location = 3) in vec3 iHalf;
layout(location = 4) in vec4 iColour;
layout(location = 5) in vec4 iRotation;
uniform mat4 uViewProjection;
uniform int uLightCount;
uniform vec3 uLightPosition[8];
uniform vec4 uLightColour[8];
uniform float uLightRange[8];
out vec3 vColour;
out vec2 vUv;
// v turned by the unit quaternion q (x, y, z, w).
vec3 turn(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }
void main() {
    vec3 world = iCentre + turn(iRotation, aPos * iHalf);
    vec3 n = normalize(turn(iRotation, aNormal));
    vec3 sun = normalize(vec3(0.35, 1.0, -0.45));
    vec3 light = vec3(0.5 + 0.5 * max(dot(n, sun), 0.0));
    for (int i = 0; i < uLightCount; ++i) {
        vec3 toLight = uLightPosition[i] - world;
        float d = length(toLight);
        float fade = clamp(1.0 - d / max(uLightRange[i], 0.001), 0.0, 1.0);
        light += uLightColour[i].rgb * uLightColour[i].a * fade * fade * max(dot(n, toLight / max(d, 0.001)), 0.0);
    }
    vColour = min(iColour.rgb * light, vec3(1.0));
    // Each face shows the whole texture once, across the two axes that lie in it.
    vec3 a = abs(aNormal);
    vUv = (a.x > 0.5 ? aPos.zy : a.y > 0.5 ? aPos.xz : aPos.xy) * 0.5 + 0.5;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Lit at the corners (a sun from above and to the side, a sky's ambient light, and the scenes'
// point lights, each fading to nothing at its range): the faces are flat, and a software renderer
// shades every pixel, so the pixels only take the colour across.
const char* kFragmentShader = R"(#version 330 core
in vec3 vColour;
in vec2 vUv;
uniform bool uTextured;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() { fragColour = vec4(uTextured ? vColour * texture(uTexture, vUv).rgb : vColour, 1.0); }
)";

// The caller owns the returned shader and deletes it once the program is linked.
unsigned compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Appends one face of the cube from -1 to 1, whose unit half size lets an instance's half extents
// scale it directly. A vertex is six floats, position then normal, so the size over 6 is the index
// of the next one. Corners are not shared between faces, as each face needs its own normal. The
// second face starts at 4 and gets the triangles 4, 5, 6 and 4, 6, 7.
void addFace(std::vector<float>& v, std::vector<unsigned>& idx, Vec3 normal, Vec3 u, Vec3 w) {
    const auto base = static_cast<unsigned>(v.size() / 6);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        const Vec3 p = normal + u * c[0] + w * c[1];
        v.insert(v.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A box of `size` about `centre` in the object's own axes, as the world sees it: placed, scaled
// and turned with the object.
Instance turnedBox(const platform::SceneObject& object, Vec3 centre, Vec3 size, const std::array<float, 4>& colour) {
    // The scale's sign is dropped, because a mirrored object would otherwise get a negative half
    // extent and holds() could not find a point inside it. A size of 1 scaled by -2 gives a half
    // of 1. The rotation is stored as x, y, z, w, the order the shader reads.
    const auto pose = object.worldPose();
    const platform::Quat q = pose.rotation;
    return {pose.transformPoint(centre), glm::abs(pose.scale * size) * 0.5f, colour, {q.x, q.y, q.z, q.w}};
}

// Whether a point lies inside the instance's box.
bool holds(const Instance& instance, Vec3 point) {
    // The quaternion is built with w first, while the instance stores it last. Its conjugate
    // undoes the turn, so the point can be compared with the half extents in the box's own axes; a
    // point on the surface counts as inside.
    const platform::Quat q{instance.rotation[3], instance.rotation[0], instance.rotation[1], instance.rotation[2]};
    const Vec3 local = platform::rotate(glm::conjugate(q), point - instance.centre);
    return glm::all(glm::lessThanEqual(glm::abs(local), instance.half));
}

// White when there is no material, so the light alone gives the shade.
std::array<float, 4> colourOf(const engine::RendererComponent& renderer) {
    const auto material = renderer.sharedMaterial();
    if (!material) return {1.0f, 1.0f, 1.0f, 1.0f};
    return material->colour;
}

// The file of the renderer's main texture, or empty: none, or one the game made.
std::string textureOf(const engine::RendererComponent& renderer) {
    const auto material = renderer.sharedMaterial();
    return material && material->texture ? material->texture->file : std::string();
}

}  // namespace

// The camera's view and projection for a window of this size. Without a main camera, or with an
// empty window, hasCamera is not set and callers must not use the matrix; the test also keeps the
// aspect ratio from dividing by zero.
View mainView(engine::World& world, int width, int height) {
    View view;
    auto* cameras = world.system<engine::CameraSystem>();
    const engine::CameraComponent* camera = cameras ? cameras->mainCamera() : nullptr;
    if (!camera || width <= 0 || height <= 0) return view;
    const auto pose = camera->gameObject().worldPose();
    const Vec3 f = platform::rotate(pose.rotation, platform::kForward);
    const Vec3 u = platform::rotate(pose.rotation, platform::kUp);
    const Vec3 r = platform::rotate(pose.rotation, platform::kRight);
    // The game's axes are left-handed (x right, y up, z ahead); the view looks down -z, as GL's does.
    glm::mat4 look{1.0f};
    // glm indexes columns first, so this fills the rows with right, up and the negated forward
    // axis. The last column then moves the eye to the origin: for an unturned camera at z = -10,
    // look[3][2] is -10, and the world's origin lands 10 units ahead, at view z -10.
    for (int i = 0; i < 3; ++i) {
        look[i][0] = r[i];
        look[i][1] = u[i];
        look[i][2] = -f[i];
    }
    look[3][0] = -glm::dot(r, pose.position);
    look[3][1] = -glm::dot(u, pose.position);
    look[3][2] = glm::dot(f, pose.position);
    // glm takes the vertical field of view in radians; the width follows from the aspect ratio.
    const glm::mat4 projection = glm::perspective(glm::radians(camera->fieldOfView()), static_cast<float>(width) / static_cast<float>(height),
                                                  camera->nearClip(), camera->farClip());
    view.hasCamera = true;
    view.viewProjection = projection * look;
    view.eye = pose.position;
    return view;
}

// Gives the pixel a world point falls on, with y counted down from the top: the middle of an 800
// by 600 window is (400, 300). A point beside the view still succeeds, with a pixel outside the
// window; on false, `out` is left as it was.
bool project(const View& view, Vec3 point, int width, int height, platform::Vec2& out) {
    const glm::vec4 clip = view.viewProjection * glm::vec4(point, 1.0f);
    // Here w is the distance ahead of the camera. At 0 the division fails, and behind the camera
    // it would mirror the point into view.
    if (clip.w <= 0.0f) return false;
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    out = {(x * 0.5f + 0.5f) * static_cast<float>(width), (0.5f - y * 0.5f) * static_cast<float>(height)};
    return true;
}

// Gathers in order the renderers, the solid colliders and the character controllers that have no
// renderer, the ground, and the lights. With no camera the lists stay empty. The ground is pushed
// straight into the boxes, so it gets no name and is not tested against the eye.
SceneDraw collectScene(engine::World& world, int width, int height, bool withNames) {
    SceneDraw scene;
    scene.view = mainView(world, width, height);
    if (!scene.view.hasCamera) return scene;
    const Vec3 eye = scene.view.eye;
    auto add = [&](const platform::SceneObject& object, Shape shape, const Instance& instance, const std::string& texture = {}) {
        // What holds the camera (its own rig's collider) is seen from inside: it would fill the view.
        if (holds(instance, eye)) return;
        // Spheres are sorted out before the texture is looked at, so a textured sphere is drawn in
        // its colour alone.
        if (shape == Shape::Sphere) {
            scene.spheres.push_back(instance);
        } else if (texture.empty()) {
            scene.boxes.push_back(instance);
        } else {
            // One batch per file, found by a linear search, so that boxes sharing a texture share
            // a draw call.
            auto batch = std::find_if(scene.textured.begin(), scene.textured.end(), [&](const TexturedBoxes& t) { return t.file == texture; });
            if (batch == scene.textured.end()) batch = scene.textured.insert(scene.textured.end(), {texture, {}});
            batch->boxes.push_back(instance);
        }
        // Only what passed the eye test is named, and the path is built only when asked for.
        if (withNames) scene.named.push_back({object.path(), shape, instance});
    };
    // A collider's box turned with its object; a sphere, which no turn changes, about its bounds.
    auto shapeOf = [](const engine::ColliderComponent& collider, const std::array<float, 4>& colour, Instance& instance) {
        if (collider.shape != engine::ColliderShape::Sphere) {
            instance = turnedBox(collider.gameObject(), collider.center, collider.size, colour);
            return Shape::Box;
        }
        const platform::Bounds box = collider.bounds();
        const Vec3 half = box.size() * 0.5f;
        // The mesh is scaled evenly, so the widest half extent becomes the radius: halves of 1, 2
        // and 1 give 2. The rotation keeps Instance's default.
        instance = {box.center(), Vec3{std::max({half.x, half.y, half.z})}, colour};
        return Shape::Sphere;
    };
    if (auto* cameras = world.system<engine::CameraSystem>()) {
        for (const engine::RendererComponent* renderer : cameras->renderers()) {
            if (renderer->destroyed() || !renderer->activeAndEnabled()) continue;
            const platform::SceneObject& object = renderer->gameObject();
            const auto colour = colourOf(*renderer);
            Instance instance;
            Shape shape = Shape::Box;
            // A renderer's own size wins over the collider's shape, even when that collider is a
            // sphere. Only a size of exactly zero falls through to the collider.
            if (renderer->size != Vec3{0.0f}) {
                instance = turnedBox(object, renderer->center, renderer->size, colour);
            } else if (const auto* collider = object.findComponent<engine::ColliderComponent>()) {
                shape = shapeOf(*collider, colour, instance);
            } else {
                // No bounds of its own and no collider to take them from: a point, as the engine's bounds say.
                instance = {object.position(), Vec3{0.0f}, colour};
            }
            add(object, shape, instance, textureOf(*renderer));
        }
    }
    const auto solids = world.findComponents(
        [](const platform::Component& c) {
            // Triggers block nothing and are left out. An object with a renderer is skipped
            // because the loop above has already dealt with it; otherwise it would be drawn twice.
            const auto* collider = dynamic_cast<const engine::ColliderComponent*>(&c);
            return collider && !collider->trigger && !c.gameObject().findComponent<engine::RendererComponent>();
        },
        false);
    for (const auto& ref : solids) {
        // The predicate has already checked the type, so a static cast is enough; the reference
        // itself may have died, which gives null.
        const auto* collider = static_cast<const engine::ColliderComponent*>(ref.getIfAlive());
        if (!collider || !collider->activeAndEnabled()) continue;
        Instance instance;
        const Shape shape = shapeOf(*collider, kColliderColour, instance);
        add(collider->gameObject(), shape, instance);
    }
    // Character controllers, as the box that holds their capsule.
    const auto controllers = world.findComponents(
        [](const platform::Component& c) {
            return dynamic_cast<const engine::CharacterControllerComponent*>(&c) && !c.gameObject().findComponent<engine::RendererComponent>();
        },
        false);
    for (const auto& ref : controllers) {
        const auto* controller = static_cast<const engine::CharacterControllerComponent*>(ref.getIfAlive());
        if (!controller || !controller->activeAndEnabled()) continue;
        const auto pose = controller->gameObject().worldPose();
        // The box is at least as tall as the capsule's two round ends: radius 0.5 and height 1.8
        // give half extents of 0.5, 0.9, 0.5, while height 0.6 still gives 0.5 upwards. The pose
        // only places the centre; the box is not turned with the object.
        const float r = controller->radius();
        add(controller->gameObject(), Shape::Box,
            {pose.transformPoint(controller->center), {r, std::max(controller->height() * 0.5f, r), r}, kColliderColour});
    }
    // The ground, its top a little below 0 so that a scene's own ground at 0 shows over it; drawn
    // last, so that the depth test spares the pixels the scene's things already cover.
    scene.boxes.push_back({{eye.x, -0.07f, eye.z}, {kGroundSize * 0.5f, 0.05f, kGroundSize * 0.5f}, kGroundColour});
    const auto lights = world.findComponents([](const platform::Component& c) { return dynamic_cast<const engine::LightComponent*>(&c) != nullptr; }, false);
    for (const auto& ref : lights) {
        const auto* light = static_cast<const engine::LightComponent*>(ref.getIfAlive());
        // The first eight active lights found are kept, whatever their distance from the eye;
        // later ones are passed over.
        if (!light || !light->activeAndEnabled() || scene.lights.size() >= kMaxLights) continue;
        const auto c = light->colour();
        scene.lights.push_back({light->gameObject().position(), {c[0], c[1], c[2]}, light->range(), light->intensity()});
    }
    return scene;
}

SceneRenderer::SceneRenderer(std::filesystem::path textureFolder) : textureFolder_(std::move(textureFolder)) {
    const unsigned vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // GL only marks the shaders for deletion here, as they are still attached; they go when the
    // program does.
    glDeleteShader(vs);
    glDeleteShader(fs);

    std::vector<float> v;
    std::vector<unsigned> idx;
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // In each call the last two axes are ordered so that their cross product is the normal, which
    // winds every face the same way seen from outside.
    addFace(v, idx, x, y, z);
    addFace(v, idx, -x, z, y);
    addFace(v, idx, y, z, x);
    addFace(v, idx, -y, x, z);
    addFace(v, idx, z, x, y);
    addFace(v, idx, -z, y, x);
    box_ = makeMesh(v, idx);

    v.clear();
    idx.clear();
    // A unit sphere of 13 rows by 19 columns of vertices. The last column repeats the first to
    // close the seam, and the first and last rows gather at the poles. With radius 1 around the
    // origin, a vertex's position is also its normal.
    constexpr int kRings = 12, kSegments = 18;
    for (int ring = 0; ring <= kRings; ++ring) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
        for (int seg = 0; seg <= kSegments; ++seg) {
            const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(seg) / kSegments;
            const Vec3 p{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            v.insert(v.end(), {p.x, p.y, p.z, p.x, p.y, p.z});
        }
    }
    for (unsigned ring = 0; ring < kRings; ++ring) {
        for (unsigned seg = 0; seg < kSegments; ++seg) {
            // A row is kSegments + 1 = 19 vertices long, so b lies right below a. Ring 1, segment
            // 0 gives a = 19 and b = 38, and the triangles 19, 38, 20 and 20, 38, 39.
            const unsigned a = ring * (kSegments + 1) + seg, b = a + kSegments + 1;
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    sphere_ = makeMesh(v, idx);
}

SceneRenderer::~SceneRenderer() {
    for (Mesh* mesh : {&box_, &sphere_}) {
        glDeleteBuffers(1, &mesh->vertices);
        glDeleteBuffers(1, &mesh->indices);
        glDeleteBuffers(1, &mesh->instances);
        glDeleteVertexArrays(1, &mesh->vao);
    }
    for (const auto& [file, id] : textures_) {
        // An id of 0 stands for a file that could not be read, so there is nothing to delete.
        if (id != 0) glDeleteTextures(1, &id);
    }
    glDeleteProgram(program_);
}

// Loads a texture on first use and answers from the cache afterwards, so a file changed on disk is
// not read again. Returns 0 when it cannot be read.
unsigned SceneRenderer::texture(const std::string& file) {
    if (const auto known = textures_.find(file); known != textures_.end()) return known->second;
    const std::filesystem::path path = textureFolder_ / file;
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes the pixels match GL_RGBA whatever the file holds, and keeps each
    // row a multiple of 4 bytes, as GL's default unpacking expects.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    GLuint id = 0;
    if (pixels) {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
        // The minifying filter below reads mipmaps; without them the texture would be incomplete
        // and sample as black.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        std::cerr << "cityline-player: texture " << path.string() << ": " << (stbi_failure_reason() ? stbi_failure_reason() : "cannot be read")
                  << "; its boxes are drawn in their material's colour\n";
    }
    // Failures are stored too, so a bad file is tried and reported once instead of in every frame.
    textures_.emplace(file, id);
    return id;
}

// Builds a vertex array that remembers the mesh's attributes, its index buffer and its instance
// buffer. It must stay bound throughout, since the index buffer's binding is recorded in it.
SceneRenderer::Mesh SceneRenderer::makeMesh(const std::vector<float>& vertices, const std::vector<unsigned>& indices) {
    Mesh mesh;
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(1, &mesh.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    glGenBuffers(1, &mesh.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)), indices.data(), GL_STATIC_DRAW);
    mesh.indexCount = static_cast<int>(indices.size());
    glGenBuffers(1, &mesh.instances);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
    // The attribute pointers take whichever array buffer is bound, so the instance buffer has to
    // be bound just before. It has no storage yet; upload() gives it some.
    pointInstances(0);
    for (GLuint attribute = 2; attribute <= 5; ++attribute) {
        glEnableVertexAttribArray(attribute);
        // A divisor of 1 moves these attributes on once per instance instead of once per vertex.
        glVertexAttribDivisor(attribute, 1);
    }
    glBindVertexArray(0);
    return mesh;
}

// Replaces the mesh's instances from the start of its buffer, and leaves that buffer bound, which
// drawOneByOne relies on.
void SceneRenderer::upload(Mesh& mesh, const std::vector<Instance>& instances) {
    glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
    const std::size_t bytes = instances.size() * sizeof(Instance);
    if (instances.size() > mesh.capacity) {
        // Grows to twice the need, so 100 instances make room for 200 and a slowly growing scene
        // seldom reallocates. The buffer keeps its id, so the vertex array's pointers stay valid.
        mesh.capacity = instances.size() * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.capacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// Clears the window and sets the state and uniforms that both ways of drawing share. It runs even
// without a camera, which leaves a plain sky.
void SceneRenderer::begin(const SceneDraw& scene, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(kSkyColour[0], kSkyColour[1], kSkyColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // The view negates one axis, which reverses the triangles' winding on screen, so no face may
    // be dropped for its winding.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    glUniformMatrix4fv(glGetUniformLocation(program_, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(scene.view.viewProjection));
    float positions[kMaxLights * 3] = {};
    float colours[kMaxLights * 4] = {};
    float ranges[kMaxLights] = {};
    // Clamped again, so that a longer list cannot run past the fixed arrays below.
    const int count = static_cast<int>(std::min<std::size_t>(scene.lights.size(), kMaxLights));
    for (int i = 0; i < count; ++i) {
        const auto& light = scene.lights[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            positions[i * 3 + k] = light.position[k];
            colours[i * 4 + k] = light.colour[static_cast<std::size_t>(k)];
        }
        // The intensity travels as the colour's fourth part, which the shader multiplies in. The
        // second light thus fills positions 3 to 5 and colours 4 to 7.
        colours[i * 4 + 3] = light.intensity;
        ranges[i] = light.range;
    }
    glUniform1i(glGetUniformLocation(program_, "uTextured"), 0);
    // The sampler reads texture unit 0, the unit draw() binds each batch's texture to.
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
    glUniform1i(glGetUniformLocation(program_, "uLightCount"), count);
    glUniform3fv(glGetUniformLocation(program_, "uLightPosition"), kMaxLights, positions);
    glUniform4fv(glGetUniformLocation(program_, "uLightColour"), kMaxLights, colours);
    glUniform1fv(glGetUniformLocation(program_, "uLightRange"), kMaxLights, ranges);
}

void SceneRenderer::draw(const SceneDraw& scene, int width, int height) {
    begin(scene, width, height);
    if (!scene.view.hasCamera) return;
    for (auto [mesh, list] : {std::pair{&box_, &scene.boxes}, std::pair{&sphere_, &scene.spheres}}) {
        if (list->empty()) continue;
        glBindVertexArray(mesh->vao);
        upload(*mesh, *list);
        glDrawElementsInstanced(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list->size()));
    }
    // One instanced draw per texture file; a file that cannot be read leaves its boxes in colour.
    const GLint textured = glGetUniformLocation(program_, "uTextured");
    glBindVertexArray(box_.vao);
    for (const TexturedBoxes& batch : scene.textured) {
        const unsigned id = texture(batch.file);
        glUniform1i(textured, id != 0 ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, id);
        // Every batch reuses the box mesh's one instance buffer. GL runs commands in order, so the
        // draws already issued still use the instances they were given.
        upload(box_, batch.boxes);
        glDrawElementsInstanced(GL_TRIANGLES, box_.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(batch.boxes.size()));
    }
    glUniform1i(textured, 0);
    glBindVertexArray(0);
}

// Draws the untextured boxes with one call each, where draw() takes one call for the whole list.
// Spheres and textured boxes are left out.
void SceneRenderer::drawOneByOne(const SceneDraw& scene, int width, int height) {
    begin(scene, width, height);
    if (!scene.view.hasCamera) return;
    glBindVertexArray(box_.vao);
    upload(box_, scene.boxes);
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
        // The same buffer, its attributes pointed at one instance at a time.
        pointInstances(i);
        glDrawElementsInstanced(GL_TRIANGLES, box_.indexCount, GL_UNSIGNED_INT, nullptr, 1);
    }
    // Back to the whole list for the next instanced draw.
    pointInstances(0);
    glBindVertexArray(0);
}

// Points attributes 2 to 5 at the instance numbered `first`, in bytes from the buffer's start. The
// mesh's vertex array and its instance buffer must both be bound. The locations and the 3, 3, 4
// and 4 floats must match the vertex shader's inputs.
void SceneRenderer::pointInstances(std::size_t first) {
    constexpr GLsizei stride = sizeof(Instance);
    const auto at = [first](std::size_t offset) { return reinterpret_cast<const void*>(first * sizeof(Instance) + offset); };
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, centre)));
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, half)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, colour)));
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, rotation)));
}

}  // namespace player
