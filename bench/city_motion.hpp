#pragma once
// Movers for the physics benchmarks, the way the game's move: each keeps a heading at its own speed
// for a while, then turns gradually or stops for a while, and turns back at the edges of the city.
// Their positions are worked out once, before anything is timed, into a table that both sides of a
// benchmark replay step by step, so both see exactly the same motion for the same steps and the
// timed loop only reads positions.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace bench {

// splitmix64: cheap, and the same stream wherever it is replayed.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }

private:
    std::uint64_t state_;
};

// Speeds per fixed step of 20 ms: from a walk (2.5 m/s) to a car in town (15 m/s).
constexpr float kSlowest = 0.05f;
constexpr float kFastest = 0.3f;

// Where each mover is at each step: a point per mover per step (the corner or the centre of its
// box, as the benchmark places it), kept within [low, high] on x and z; y does not change.
class MotionTable {
public:
    MotionTable() = default;
    MotionTable(const std::vector<glm::vec3>& starts, glm::vec3 low, glm::vec3 high, int steps, std::uint64_t seed)
        : movers_(starts.size()), steps_(static_cast<std::size_t>(std::max(steps, 2))) {
        points_.reserve(movers_ * steps_);
        Random random(seed);
        std::vector<Walker> walkers;
        for (const glm::vec3& start : starts) {
            Walker w;
            w.at = start;
            w.heading = random.uniform(0.0f, 6.2831853f);
            w.speed = random.uniform(kSlowest, kFastest);
            w.left = random.between(1, 300);
            walkers.push_back(w);
        }
        for (std::size_t step = 0; step < steps_; ++step) {
            for (Walker& w : walkers) {
                w.advance(random, low, high);
                points_.push_back(w.at);
            }
        }
    }

    std::size_t movers() const { return movers_; }

    // Mover m at step `step`. Past the end the table plays backwards and then forwards again, so
    // however many steps a run takes, every mover moves on from where it was.
    const glm::vec3& at(std::size_t step, std::size_t m) const {
        const std::size_t period = 2 * (steps_ - 1);
        std::size_t s = step % period;
        if (s >= steps_) s = period - s;
        return points_[s * movers_ + m];
    }

private:
    struct Walker {
        glm::vec3 at{0.0f};
        float heading = 0.0f;  // radians around y
        float speed = 0.0f;    // metres per step when cruising
        float turn = 0.0f;     // radians per step while turning
        int left = 0;          // steps left in this phase
        enum class Phase { Cruise, Turn, Stop } phase = Phase::Cruise;

        void advance(Random& random, glm::vec3 low, glm::vec3 high) {
            if (--left <= 0) nextPhase(random);
            if (phase == Phase::Turn) heading += turn;
            if (phase == Phase::Stop) return;
            glm::vec3 step{std::cos(heading) * speed, 0.0f, std::sin(heading) * speed};
            // At an edge of the city it turns back, as a driver at a wall would.
            if (at.x + step.x < low.x || at.x + step.x > high.x) {
                heading = 3.1415927f - heading;
                step.x = -step.x;
            }
            if (at.z + step.z < low.z || at.z + step.z > high.z) {
                heading = -heading;
                step.z = -step.z;
            }
            at += step;
            at.x = std::clamp(at.x, low.x, high.x);
            at.z = std::clamp(at.z, low.z, high.z);
        }

        void nextPhase(Random& random) {
            const int pick = random.between(0, 9);
            if (pick < 5) {
                phase = Phase::Cruise;
                left = random.between(50, 400);
            } else if (pick < 8) {
                phase = Phase::Turn;
                left = random.between(20, 60);
                turn = random.uniform(-0.05f, 0.05f);  // up to about 3 degrees per step
            } else {
                phase = Phase::Stop;
                left = random.between(25, 150);
            }
        }
    };

    std::size_t movers_ = 0;
    std::size_t steps_ = 2;
    std::vector<glm::vec3> points_;  // step-major
};

}  // namespace bench
