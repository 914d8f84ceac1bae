// The player's commands: buttons, keys, touches, pointer-downs, and walking into and out of
// colliders.

#include <algorithm>
#include <cmath>

#include "engine/scene/components.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"
#include "engine/core/services.hpp"
#include "platform/physics.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// How far outside a collider `leave` puts an object.
constexpr float kLeaveMargin = 0.01f;

// Expects that press has already found the button unusable: the last answer is what remains once
// hidden and disabled are ruled out. A disabled button on an inactive object reads as hidden.
std::string unclickableReason(const SceneObject& object, const ButtonComponent& button) {
    if (!object.activeInHierarchy()) return "hidden";
    if (!button.enabled()) return "disabled";
    return "not interactable";
}

// A missing object, Button or argument taker cannot run, while a Button that is there but not
// clickable is a failed expectation. The argument is read here and not at parse time, because its
// type comes from the handlers of the Button found.
Outcome press(Context& context, const std::string& path, const std::optional<Word>& arg) {
    SceneObject* object = context.find(path);
    if (!object) return Outcome::cannotRun(missingObject(path));
    auto* button = object->findComponent<ButtonComponent>();
    if (!button) return Outcome::cannotRun(missingComponent("Button", *object));
    if (!button->activeAndEnabled() || !button->interactable) {
        return Outcome::failed("expected a clickable Button on '" + path + "', got it " + unclickableReason(*object, *button));
    }
    std::optional<platform::FieldValue> given;
    if (arg) {
        const ButtonComponent::SceneHandler* taker = nullptr;
        for (const auto& handler : button->sceneHandlers()) {
            // The loop does not stop at the first match, so among several handlers with an
            // argument the last one's type decides how the word is read.
            if (handler.op->arg.kind != platform::ValueKind::None) taker = &handler;
        }
        if (!taker) return Outcome::cannotRun("expected a handler that takes an argument on the Button of '" + path + "', got none");
        std::string error;
        ValueMaker maker = readValue(taker->op->arg, Words(&*arg, 1), error);
        // An empty maker and a maker that yields nothing both end as no value, with the reason
        // expected in error.
        given = maker ? maker(context, error) : std::nullopt;
        if (!given) return Outcome::cannotRun(error + " for " + taker->op->name);
    }
    std::string why;
    // The session can still refuse after the checks above, and then its own reason is reported and
    // afterFrame is not called.
    const bool pressed = context.session().press(path, &why, std::move(given));
    if (!pressed) return Outcome::failed("expected a clickable Button on '" + path + "', got: " + why);
    context.afterFrame();
    return Outcome::ok(context.clockNote());
}

Action parsePress(Words words, ParseContext& pc) {
    if (!fits(words, 1, 2, "a path and at most an argument", pc)) return nullptr;
    std::string path = words[0].text;
    std::optional<Word> arg;
    if (words.size() == 2) arg = words[1];
    // The path and argument are copied into the action because words is only a view of the line's
    // words.
    return [path, arg](Context& context) { return press(context, path, arg); };
}

Action parseKey(Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "down, up or tap and a key name", pc)) return nullptr;
    const std::string& mode = words[0].text;
    // A quoted "down" is refused: the mode has to be a bare word.
    if (words[0].quoted || (mode != "down" && mode != "up" && mode != "tap")) {
        return pc.fail(expectedGot("down, up or tap", words[0]));
    }
    const int code = keyCode(words[1].text);
    if (code < 0) return pc.fail(expectedGot("a key name (w, a, s, d, Space, LeftShift, Escape, ...)", words[1]));
    // mode is a reference to the line's word, but capturing it by value copies the string, so the
    // action does not depend on the line.
    return [mode, code](Context& context) {
        // Both down and tap queue a press here; tap also books its release for after the next
        // frame. The command itself does not advance the run.
        context.world().engineInput().queueKey(code, mode != "up");
        if (mode == "tap") context.releaseAfterNextFrame(code);
        return Outcome::ok();
    };
}

Action parseTouch(Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "a screen point X Y", pc)) return nullptr;
    const auto x = parseDecimal(words[0]);
    const auto y = parseDecimal(words[1]);
    // Each coordinate is tested by itself so that the message quotes the word that is wrong.
    if (!x) return pc.fail(expectedGot("a screen point X Y", words[0]));
    if (!y) return pc.fail(expectedGot("a screen point X Y", words[1]));
    const platform::Vec2 point{static_cast<float>(*x), static_cast<float>(*y)};
    // The touch is only queued; unlike click, this does not advance the run.
    return [point](Context& context) {
        context.world().engineInput().queueTouch(point);
        return Outcome::ok();
    };
}

Action parseClick(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a path", pc)) return nullptr;
    // The path is looked up each time the line runs, so the object need not exist when the script
    // is parsed.
    return [path = words[0].text](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        context.world().queuePointerDown(*object);
        // The pointer-down has to be queued before this step for the step to take it in.
        context.advance(1);
        return Outcome::ok(context.clockNote());
    };
}

// The hook's answer when it is set, otherwise the bounds of the object's own collider.
std::optional<platform::Bounds> colliderOf(Context& context, const SceneObject& object) {
    // A hook that is set has the last word: when it gives no bounds, the object's own collider is
    // not tried.
    if (const auto& bounds = context.hooks().colliderBounds) return bounds(object);
    const auto* collider = object.findComponent<platform::Collider>();
    if (!collider) return std::nullopt;
    return collider->bounds();
}

// The object to move and the box of the target's collider, or why a script cannot have them.
struct MoveAgainst {
    // The object and the box are meaningful only while problem is empty, so callers test problem
    // first.
    SceneObject* object = nullptr;
    platform::Bounds box;
    std::optional<Outcome> problem;
};

// Checks the moving object, then the target, then the target's collider, and reports the first
// that is missing. Nothing is moved here.
MoveAgainst moveAgainst(Context& context, const std::string& path, const std::string& targetPath) {
    MoveAgainst found;
    found.object = context.find(path);
    if (!found.object) return {nullptr, {}, Outcome::cannotRun(missingObject(path))};
    SceneObject* target = context.find(targetPath);
    if (!target) return {nullptr, {}, Outcome::cannotRun(missingObject(targetPath))};
    const auto box = colliderOf(context, *target);
    if (!box) return {nullptr, {}, Outcome::cannotRun("expected a collider on '" + targetPath + "': '" + targetPath + "' has no collider")};
    found.box = *box;
    return found;
}

Outcome enter(Context& context, const std::string& path, const std::string& targetPath) {
    MoveAgainst move = moveAgainst(context, path, targetPath);
    if (move.problem) return *move.problem;
    // Must come before the move, or leave would get the box's centre as the place the object came
    // from.
    context.rememberEntry(path, targetPath, move.object->position());
    // This puts the object's position at the centre, not the centre of its own collider, which may
    // be offset.
    move.object->setPosition(move.box.center());
    return Outcome::ok();
}

// Just outside the target's box, on the side the object came from: across the face that the way
// back (from the centre to where it was before entering) leaves through.
Outcome leave(Context& context, const std::string& path, const std::string& targetPath) {
    MoveAgainst move = moveAgainst(context, path, targetPath);
    if (move.problem) return *move.problem;
    SceneObject* object = move.object;
    // Without a remembered entry for this pair of paths, the object's present position stands in
    // for it.
    const platform::Vec3 from = context.entryOf(path, targetPath).value_or(object->position());
    const platform::Vec3 centre = move.box.center();
    const platform::Vec3 half = move.box.size() * 0.5f;
    platform::Vec3 away = from - centre;
    // An object that started at the centre gives no direction, so a fixed one is used.
    if (std::fabs(away.x) + std::fabs(away.y) + std::fabs(away.z) < 1e-6f) away = -platform::kForward;
    int axis = 0;
    float best = -1.0f;
    for (int a = 0; a < 3; ++a) {
        // Distance is measured in half-sizes of the box, so the face crossed is found rather than
        // the longest axis. With half (2, 1, 1) and away (3, 2, 0) the reaches are 1.5, 2 and 0,
        // and y is chosen. The floor on half avoids dividing by zero for a flat box.
        const float reach = std::fabs(away[a]) / std::max(half[a], 1e-6f);
        if (reach > best) {
            best = reach;
            axis = a;
        }
    }
    // The object's own collider must clear the box too.
    platform::Vec3 ownHalf{0.0f};
    platform::Vec3 ownOffset{0.0f};
    if (const auto own = colliderOf(context, *object)) {
        ownHalf = own->size() * 0.5f;
        // How far the collider's centre lies from the object's position; it stays zero for an
        // object without a collider.
        ownOffset = own->center() - object->position();
    }
    const float side = away[axis] < 0.0f ? -1.0f : 1.0f;
    platform::Vec3 position = from;
    // Only the chosen axis changes; the other two keep their values from before entering. With
    // centre 0, half 1, own half 0.5, own offset 0.2 and side 1, the position is 1.51 - 0.2 =
    // 1.31, so the object's collider starts at 1.01, the margin beyond the face at 1.
    position[axis] = centre[axis] + side * (half[axis] + ownHalf[axis] + kLeaveMargin) - ownOffset[axis];
    object->setPosition(position);
    return Outcome::ok();
}

// One parser serves both words; the entering flag is captured and picks the move when the line
// runs.
Action parseEnterLeave(Words words, ParseContext& pc, bool entering) {
    if (!fits(words, 2, 2, "a path and a target path", pc)) return nullptr;
    return [path = words[0].text, target = words[1].text, entering](Context& context) {
        return entering ? enter(context, path, target) : leave(context, path, target);
    };
}

}  // namespace

// The true in each entry is needsRun, so these words need a run going; narrated keeps its default
// of true.
void addPlayerCommands(Language& language) {
    language.addCommand({"press", true, parsePress});
    language.addCommand({"key", true, parseKey});
    language.addCommand({"touch", true, parseTouch});
    language.addCommand({"click", true, parseClick});
    language.addCommand({"enter", true, [](Words w, ParseContext& pc) { return parseEnterLeave(w, pc, true); }});
    language.addCommand({"leave", true, [](Words w, ParseContext& pc) { return parseEnterLeave(w, pc, false); }});
}

}  // namespace engine::scenario
