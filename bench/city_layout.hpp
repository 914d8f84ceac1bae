#pragma once
// The city of the frame benchmarks: N objects at the density of 100,000 on 2 km x 2 km (the ground
// grows with N), 99% buildings of 2 to 20 m a side and 3 to 30 m high standing on the ground, 1%
// cars (2 x 1.5 x 4 m) that drive through it as the game's do (city_motion.hpp). The buildings are
// static triggers and the cars kinematic boxes, none of them turned, so a car meets a few buildings
// at each step (about 5.6 pairs per car). Every side of a benchmark builds the same city from the
// same seeds and replays the same table of car positions (the centres of their boxes).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "city_motion.hpp"
#include "engine/physics/broadphase.hpp"

namespace bench {

constexpr double kCityObjectsPerSquareMetre = 100000.0 / (2000.0 * 2000.0);
constexpr int kCarEvery = 100;
inline const glm::vec3 kCarSize{2.0f, 1.5f, 4.0f};

struct Building {
    glm::vec3 centre;
    glm::vec3 size;
};

struct CityLayout {
    float side = 0.0f;
    std::vector<Building> buildings;
    std::vector<glm::vec3> cars;  // where each starts
    MotionTable motion;           // the centre of each car at each step
};

inline CityLayout makeCityLayout(int count, int steps) {
    CityLayout city;
    city.side = static_cast<float>(std::sqrt(count / kCityObjectsPerSquareMetre));
    std::mt19937 random(0x5eed0011);
    std::uniform_real_distribution<float> across(0.0f, city.side);
    std::uniform_real_distribution<float> width(2.0f, 20.0f);
    std::uniform_real_distribution<float> height(3.0f, 30.0f);
    const int cars = count / kCarEvery;
    for (int i = 0; i < count - cars; ++i) {
        const float x = across(random), z = across(random);
        const glm::vec3 size{width(random), height(random), width(random)};
        city.buildings.push_back({{x, size.y * 0.5f, z}, size});
    }
    for (int i = 0; i < cars; ++i) city.cars.push_back({across(random), kCarSize.y * 0.5f, across(random)});
    // The cars keep 2 m inside the city (the motion table bounds x and z only).
    const glm::vec3 low{2.0f, 0.0f, 2.0f};
    const glm::vec3 high{city.side - 2.0f, 0.0f, city.side - 2.0f};
    for (glm::vec3& car : city.cars) {
        car.x = std::clamp(car.x, low.x, high.x);
        car.z = std::clamp(car.z, low.z, high.z);
    }
    city.motion = MotionTable(city.cars, low, high, steps, 0x5eed0012);
    return city;
}

inline engine::Aabb boxAround(glm::vec3 centre, glm::vec3 size) { return {centre - size * 0.5f, centre + size * 0.5f}; }

inline std::string numberText(float value) { return std::to_string(value); }

inline std::string vectorText(glm::vec3 v) { return numberText(v.x) + ", " + numberText(v.y) + ", " + numberText(v.z); }

// The city as a scene file: buildings "b<i>", each a trigger box and the components `building`
// names (a JSON list's items, without brackets; none when empty), then cars "c<i>", each a kinematic
// box and the components `car(i)` gives.
template <typename CarComponents>
std::string citySceneText(const CityLayout& city, const std::string& building, CarComponents car) {
    std::string text = R"({"objects": [)";
    text.reserve(city.buildings.size() * 160);
    bool first = true;
    for (std::size_t i = 0; i < city.buildings.size(); ++i) {
        const Building& b = city.buildings[i];
        if (!first) text += ',';
        first = false;
        text += R"({"name": "b)" + std::to_string(i) + R"(", "position": [)" + vectorText(b.centre) +
                R"(], "components": [{"type": "BoxCollider", "size": [)" + vectorText(b.size) + R"(], "trigger": true})";
        if (!building.empty()) text += ", " + building;
        text += "]}";
    }
    for (std::size_t i = 0; i < city.cars.size(); ++i) {
        if (!first) text += ',';
        first = false;
        text += R"({"name": "c)" + std::to_string(i) + R"(", "position": [)" + vectorText(city.cars[i]) +
                R"(], "components": [{"type": "BoxCollider", "size": [)" + vectorText(kCarSize) + R"(], "kinematic": true})";
        const std::string extra = car(i);
        if (!extra.empty()) text += ", " + extra;
        text += "]}";
    }
    return text + "]}";
}

}  // namespace bench
