// The words that read the world's bodies, as the on-foot play and the knock-over props need them.
// Conditions: `controller PATH grounded|airborne`, `controller PATH speed|rise OP N` (the ground
// speed and the vertical speed of the character controller's last move, units a second),
// `controller PATH velocity ==|!= X Y Z` (that move's velocity, within 0.01 on each axis), `body
// PATH none|present`, `body PATH mass|speed OP N` (the rigid body on PATH), `seen PATH` / `unseen
// PATH` (the renderer on PATH is, or is not, visible to any camera) and `height PATH OP N` (the
// world height of the object).

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "platform/physics.hpp"
#include "platform/renderer.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// Three decimals, so 2.5 shows as 2.500. snprintf cuts a longer text to the buffer and still ends
// it with a null.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// `OP N` on a number read from the object on `path`; `read` returns nullopt, with `why` set, when
// the object lacks what it reads.
Check numberOn(const std::string& path, Words words, const std::string& usage, ParseContext& pc,
               std::function<std::optional<double>(const SceneObject&, std::string& why)> read) {
    if (!fits(words, 2, 2, usage, pc)) return nullptr;
    const auto op = parseOp(words[0]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[0]));
    const auto value = parseDecimal(words[1]);
    if (!value) return pc.fail(expectedGot("a number", words[1]));
    // The check owns copies of the path and the reader, since it runs after parsing has returned.
    return [path, op = *op, value = *value, read = std::move(read)](Context& context) {
        // Looked up on each run of the check and not held, so an object destroyed or made again in
        // between is seen as it is now.
        const SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        std::string why;
        const auto seen = read(*object, why);
        // A value that cannot be read is not a false comparison: otherwise `!=` would pass, or
        // fail, merely because the component is missing.
        if (!seen) return Verdict::cannotRun(why);
        return Verdict::when(compareNumbers(*seen, op, value), number(*seen));
    };
}

const char* const kControllerUsage = "controller PATH grounded|airborne, controller PATH speed|rise OP N or controller PATH velocity == X Y Z";
// Velocities are worked out from a move over a frame: a hundredth of a unit a second is as near as
// they come to a round number.
constexpr float kVelocityTolerance = 0.01f;

Check parseController(Words words, ParseContext& pc) {
    // The size is tested first because words[1] is read right after. A quoted second word is
    // refused, since the words that choose the form are keywords and not texts.
    if (words.size() < 2 || words[1].quoted) return pc.fail(std::string("expected ") + kControllerUsage);
    const std::string path = words[0].text;
    const std::string what = words[1].text;
    // Captures nothing, so each check below can keep its own copy. `why` is written only when null
    // is returned.
    const auto controllerOf = [](const SceneObject& object, std::string& why) -> const platform::CharacterController* {
        const auto* controller = object.findComponent<platform::CharacterController>();
        if (!controller) why = missingComponent("CharacterController", object);
        return controller;
    };
    if (what == "grounded" || what == "airborne") {
        if (!fits(words, 2, 2, kControllerUsage, pc)) return nullptr;
        // One flag serves both words, airborne being exactly not grounded. An object with no
        // controller cannot run for either, so `airborne` does not hold just because there is
        // nothing to ask.
        return [path, grounded = what == "grounded", controllerOf](Context& context) {
            const SceneObject* object = context.find(path);
            if (!object) return Verdict::noObject(path);
            std::string why;
            const auto* controller = controllerOf(*object, why);
            if (!controller) return Verdict::cannotRun(why);
            return Verdict::when(controller->isGrounded() == grounded, controller->isGrounded() ? "grounded" : "airborne");
        };
    }
    if (what == "speed" || what == "rise") {
        // The path and the keyword are taken off, so `Player speed >= 4` passes on `>= 4`, and
        // numberOn accepts exactly those two words.
        return numberOn(path, words.subspan(2), "controller PATH " + what + " OP N", pc,
                        [ground = what == "speed", controllerOf](const SceneObject& object, std::string& why) -> std::optional<double> {
                            const auto* controller = controllerOf(object, why);
                            if (!controller) return std::nullopt;
                            const platform::Vec3 v = controller->velocity();
                            // Speed leaves out the vertical axis and rise keeps its sign: a
                            // velocity of 3 -2 4 gives speed 5 and rise -2.
                            return ground ? std::hypot(static_cast<double>(v.x), static_cast<double>(v.z)) : static_cast<double>(v.y);
                        });
    }
    if (what == "velocity") {
        // Six words: the path, velocity, the operator, then X Y Z at positions 3 to 5. The count
        // makes the indexing below valid.
        if (!fits(words, 6, 6, "controller PATH velocity ==|!= X Y Z", pc)) return nullptr;
        const auto op = parseOp(words[2]);
        // A vector has no order, so only the two equality operators make sense. `*op` is read only
        // after the empty case has been ruled out.
        if (!op || (*op != Op::Eq && *op != Op::Ne)) return pc.fail(expectedGot("== or !=", words[2]));
        platform::Vec3 expected{0.0f};
        for (int axis = 0; axis < 3; ++axis) {
            const auto value = parseDecimal(words[static_cast<std::size_t>(3 + axis)]);
            if (!value) return pc.fail(expectedGot("three numbers X Y Z", words[static_cast<std::size_t>(3 + axis)]));
            expected[axis] = static_cast<float>(*value);
        }
        return [path, equal = *op == Op::Eq, expected, controllerOf](Context& context) {
            const SceneObject* object = context.find(path);
            if (!object) return Verdict::noObject(path);
            std::string why;
            const auto* controller = controllerOf(*object, why);
            if (!controller) return Verdict::cannotRun(why);
            const platform::Vec3 v = controller->velocity();
            // Each axis must be within the tolerance by itself. Against an expected 0 0 4, a
            // velocity of 0 0 4.008 is the same and 0 0 4.02 is not, so `!=` holds as soon as one
            // axis is off.
            const bool same = glm::all(glm::lessThanEqual(glm::abs(v - expected), platform::Vec3{kVelocityTolerance}));
            return Verdict::when(same == equal, number(v.x) + " " + number(v.y) + " " + number(v.z));
        };
    }
    return pc.fail(expectedGot("grounded, airborne, speed, rise or velocity", words[1]));
}

const char* const kBodyUsage = "body PATH none|present, or body PATH mass|speed OP N";

// none and present treat a missing body as an answer, while mass and speed treat it as something
// that stops the check from running.
Check parseBody(Words words, ParseContext& pc) {
    if (words.size() < 2 || words[1].quoted) return pc.fail(std::string("expected ") + kBodyUsage);
    const std::string path = words[0].text;
    const std::string what = words[1].text;
    if (what == "none" || what == "present") {
        if (!fits(words, 2, 2, kBodyUsage, pc)) return nullptr;
        return [path, present = what == "present"](Context& context) {
            const SceneObject* object = context.find(path);
            if (!object) return Verdict::noObject(path);
            const auto* body = object->findComponent<platform::Rigidbody>();
            // findComponent may still hand back a body marked destroyed, so that case counts as no
            // body. The mass and speed reader below applies the same test, which keeps the two
            // forms in agreement.
            const bool has = body && !body->destroyed();
            return Verdict::when(has == present, has ? "a rigid body" : "no rigid body");
        };
    }
    if (what == "mass" || what == "speed") {
        return numberOn(path, words.subspan(2), "body PATH " + what + " OP N", pc,
                        [mass = what == "mass"](const SceneObject& object, std::string& why) -> std::optional<double> {
                            const auto* body = object.findComponent<platform::Rigidbody>();
                            if (!body || body->destroyed()) {
                                why = "expected a rigid body on '" + object.path() + "', got none";
                                return std::nullopt;
                            }
                            // Full length with the vertical part included, unlike the controller's
                            // speed: a body falling at 0 -5 0 has speed 5, where a controller with
                            // that velocity has speed 0.
                            return mass ? static_cast<double>(body->mass()) : static_cast<double>(glm::length(body->velocity()));
                        });
    }
    return pc.fail(expectedGot("none, present, mass or speed", words[1]));
}

// Serves both words, with `seen` fixed when the word is registered. The two differ only in the
// visibility they ask for.
Check parseSeen(Words words, ParseContext& pc, bool seen) {
    if (!fits(words, 1, 1, seen ? "seen PATH" : "unseen PATH", pc)) return nullptr;
    return [path = words[0].text, seen](Context& context) {
        const SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        const auto* renderer = object->findComponent<platform::Renderer>();
        // Applies to unseen as well: an object with no renderer does not pass as unseen.
        if (!renderer) return Verdict::cannotRun(missingComponent("Renderer", *object));
        const bool visible = renderer->isVisible();
        // The text tells what was found, not what was asked, so a failed `seen` reads "seen by no
        // camera".
        return Verdict::when(visible == seen, visible ? "seen by a camera" : "seen by no camera");
    };
}

Check parseHeight(Words words, ParseContext& pc) {
    // Guards words[0] and subspan(1) below; numberOn checks the count of the remaining words.
    if (words.empty()) return pc.fail("expected height PATH OP N");
    // Needs no component, so the reader leaves `why` alone and always returns a number.
    return numberOn(words[0].text, words.subspan(1), "height PATH OP N", pc,
                    [](const SceneObject& object, std::string&) -> std::optional<double> { return object.position().y; });
}

}  // namespace

// The flag is true for each of these because they look up objects in the running world; `static`
// in writer_words.cpp passes false, as it can be read with no run going.
void addWorldWords(Language& language) {
    language.addCondition({"controller", true, parseController});
    language.addCondition({"body", true, parseBody});
    // The lambdas only fix the third argument of parseSeen, so that both words fit the parser
    // signature the language takes.
    language.addCondition({"seen", true, [](Words w, ParseContext& pc) { return parseSeen(w, pc, true); }});
    language.addCondition({"unseen", true, [](Words w, ParseContext& pc) { return parseSeen(w, pc, false); }});
    language.addCondition({"height", true, parseHeight});
}

}  // namespace engine::scenario
