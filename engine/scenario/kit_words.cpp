// The words of the vehicle kit's stand-in. Commands: `kit mode touch|keyboard`, `kit enter PATH`
// (the on-foot character gets into the vehicle on PATH), `kit leave` (the get-out button),
// `kit throttle|brake|steer N` (the driven vehicle's on-screen pedals and wheel), `kit run on|off`
// (the on-foot character runs, or stops), `kit flag on|off` (the global get-out flag, as the game
// sets it), `kit multiplier N` (the on-foot character's move-speed multiplier) and `kit target
// PATH N` (the follow camera's target height offset), as the game sets them. Conditions: `kit
// driving PATH`, `kit walking`, `kit flag on|off`, `kit guard OP N` (the guard timer's seconds),
// `kit multiplier OP N` (the on-foot character's), `kit offset PATH OP N` and `kit target PATH OP
// N` (the follow camera's height offset, eased so far and aimed at), `kit speed PATH OP N` (a
// vehicle's speed along its heading), `kit wheels PATH OP N` (its wheels on the ground) and `kit
// laps PATH OP N` (how often a traffic car passed its first waypoint). The keyboard mode's get-out
// key is `key tap f`.

#include <cmath>
#include <cstdio>

#include "engine/frame/world.hpp"
#include "engine/kits/vehicle_kit.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"

namespace engine::scenario {
namespace {

const char* const kCommandUsage = "mode, enter, leave, throttle, brake, steer, run, flag, multiplier or target";
const char* const kConditionUsage = "driving, walking, flag, guard, multiplier, offset, target, speed, wheels or laps";

VehicleKitSystem* kitOf(Context& context) { return context.world().system<VehicleKitSystem>(); }

std::optional<bool> onOff(const Word& word) {
    if (word.quoted) return std::nullopt;
    if (word.text == "on") return true;
    if (word.text == "off") return false;
    return std::nullopt;
}

template <typename T>
T* componentAt(Context& context, const std::string& path) {
    platform::SceneObject* object = context.find(path);
    return object ? object->findComponent<T>() : nullptr;
}

Action parseKit(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted) return pc.fail(std::string("expected ") + kCommandUsage + " after 'kit'");
    const std::string what = words[0].text;
    const Words rest = words.subspan(1);
    if (what == "mode") {
        if (!fits(rest, 1, 1, "kit mode touch|keyboard", pc)) return nullptr;
        if (rest[0].quoted || (rest[0].text != "touch" && rest[0].text != "keyboard")) return pc.fail(expectedGot("touch or keyboard", rest[0]));
        const ControlMode mode = rest[0].text == "touch" ? ControlMode::Touch : ControlMode::Keyboard;
        return [mode](Context& context) {
            kitOf(context)->setMode(mode);
            return Outcome::ok();
        };
    }
    if (what == "enter") {
        if (!fits(rest, 1, 1, "kit enter PATH", pc)) return nullptr;
        const std::string path = rest[0].text;
        return [path](Context& context) {
            auto* vehicle = componentAt<VehicleComponent>(context, path);
            if (!vehicle) return Outcome::failed("expected a vehicle at '" + path + "', got none");
            const std::string refused = kitOf(context)->getIn(*vehicle);
            if (!refused.empty()) return Outcome::failed("expected to get into '" + path + "', got: " + refused);
            return Outcome::ok();
        };
    }
    if (what == "leave") {
        if (!fits(rest, 0, 0, "kit leave", pc)) return nullptr;
        return [](Context& context) {
            const std::string refused = kitOf(context)->getOutButton();
            if (!refused.empty()) return Outcome::failed("expected the get-out button to work, got: " + refused);
            return Outcome::ok();
        };
    }
    if (what == "throttle" || what == "brake" || what == "steer") {
        if (!fits(rest, 1, 1, "kit " + what + " N", pc)) return nullptr;
        const auto value = parseDecimal(rest[0]);
        const float least = what == "brake" ? 0.0f : -1.0f;
        if (!value || !(*value >= least && *value <= 1.0)) {
            return pc.fail(expectedGot(what == "brake" ? "a number from 0 to 1" : "a number from -1 to 1", rest[0]));
        }
        return [what, amount = static_cast<float>(*value)](Context& context) {
            VehicleComponent* vehicle = kitOf(context)->driven();
            if (!vehicle) return Outcome::failed("expected the player at the wheel, got nobody driving");
            (what == "throttle" ? vehicle->throttle : what == "brake" ? vehicle->brake : vehicle->steering) = amount;
            return Outcome::ok();
        };
    }
    if (what == "run" || what == "flag") {
        if (!fits(rest, 1, 1, "kit " + what + " on|off", pc)) return nullptr;
        const auto on = onOff(rest[0]);
        if (!on) return pc.fail(expectedGot("on or off", rest[0]));
        if (what == "flag") {
            return [on = *on](Context&) {
                platform::VehicleKit::getOut = on;
                return Outcome::ok();
            };
        }
        return [on = *on](Context& context) {
            OnFootCharacterComponent* walker = kitOf(context)->character();
            if (!walker) return Outcome::failed("expected an on-foot character, got none");
            walker->running = on;
            return Outcome::ok();
        };
    }
    if (what == "multiplier") {
        if (!fits(rest, 1, 1, "kit multiplier N", pc)) return nullptr;
        const auto value = parseDecimal(rest[0]);
        if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 1000.0) return pc.fail(expectedGot("a number from 0 to 1000", rest[0]));
        return [amount = static_cast<float>(*value)](Context& context) {
            OnFootCharacterComponent* walker = kitOf(context)->character();
            if (!walker) return Outcome::failed("expected an on-foot character, got none");
            walker->setMoveSpeedMultiplier(amount);
            return Outcome::ok();
        };
    }
    if (what == "target") {
        if (!fits(rest, 2, 2, "kit target PATH N", pc)) return nullptr;
        const auto value = parseDecimal(rest[1]);
        if (!value || !std::isfinite(*value) || std::abs(*value) > 10000.0) return pc.fail(expectedGot("a height from -10000 to 10000", rest[1]));
        return [path = rest[0].text, height = static_cast<float>(*value)](Context& context) {
            auto* camera = componentAt<FollowCameraComponent>(context, path);
            if (!camera) return Outcome::failed("expected a follow camera at '" + path + "', got none");
            platform::Vec3 target = camera->targetOffset();
            target.y = height;
            camera->setTargetOffset(target);
            return Outcome::ok();
        };
    }
    return pc.fail(expectedGot(kCommandUsage, words[0]));
}

// `OP N` on a number the running world gives (nan when it has none to give, with `missing`).
Check numberCheck(Words words, std::string usage, ParseContext& pc, std::function<std::optional<double>(Context&)> read) {
    if (!fits(words, 2, 2, usage, pc)) return nullptr;
    const auto op = parseOp(words[0]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[0]));
    const auto value = parseDecimal(words[1]);
    if (!value) return pc.fail(expectedGot("a number", words[1]));
    return [op = *op, value = *value, read = std::move(read)](Context& context) {
        const auto seen = read(context);
        if (!seen) return Verdict::when(false, "nothing to read");
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", *seen);
        return Verdict::when(compareNumbers(*seen, op, value), text);
    };
}

Check parseKitCondition(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted) return pc.fail(std::string("expected ") + kConditionUsage + " after 'kit'");
    const std::string what = words[0].text;
    const Words rest = words.subspan(1);
    if (what == "driving") {
        if (!fits(rest, 1, 1, "kit driving PATH", pc)) return nullptr;
        return [path = rest[0].text](Context& context) {
            VehicleComponent* vehicle = kitOf(context)->driven();
            return Verdict::when(vehicle && vehicle == componentAt<VehicleComponent>(context, path),
                                 vehicle ? "driving '" + vehicle->gameObject().path() + "'" : "on foot");
        };
    }
    if (what == "walking") {
        if (!fits(rest, 0, 0, "kit walking", pc)) return nullptr;
        return [](Context& context) {
            VehicleComponent* vehicle = kitOf(context)->driven();
            return Verdict::when(!vehicle, vehicle ? "driving '" + vehicle->gameObject().path() + "'" : "on foot");
        };
    }
    if (what == "flag") {
        if (!fits(rest, 1, 1, "kit flag on|off", pc)) return nullptr;
        const auto on = onOff(rest[0]);
        if (!on) return pc.fail(expectedGot("on or off", rest[0]));
        return [on = *on](Context&) { return Verdict::when(platform::VehicleKit::getOut == on, platform::VehicleKit::getOut ? "on" : "off"); };
    }
    if (what == "guard") {
        return numberCheck(rest, "kit guard OP SECONDS", pc, [](Context& context) { return std::optional<double>(kitOf(context)->guard()); });
    }
    if (what == "multiplier") {
        return numberCheck(rest, "kit multiplier OP N", pc, [](Context& context) -> std::optional<double> {
            OnFootCharacterComponent* walker = kitOf(context)->character();
            if (!walker) return std::nullopt;
            return walker->moveSpeedMultiplier();
        });
    }
    if (what == "offset" || what == "target" || what == "speed" || what == "wheels" || what == "laps") {
        if (rest.empty()) return pc.fail("expected kit " + what + " PATH OP N");
        const std::string path = rest[0].text;
        return numberCheck(rest.subspan(1), "kit " + what + " PATH OP N", pc, [what, path](Context& context) -> std::optional<double> {
            if (what == "speed" || what == "wheels") {
                auto* vehicle = componentAt<VehicleComponent>(context, path);
                if (!vehicle) return std::nullopt;
                if (what == "wheels") return vehicle->wheelsGrounded;
                return vehicle->speed;
            }
            if (what == "laps") {
                auto* traffic = componentAt<TrafficComponent>(context, path);
                if (!traffic) return std::nullopt;
                return traffic->laps;
            }
            auto* camera = componentAt<FollowCameraComponent>(context, path);
            if (!camera) return std::nullopt;
            return what == "offset" ? camera->offset.y : camera->target.y;
        });
    }
    return pc.fail(expectedGot(kConditionUsage, words[0]));
}

}  // namespace

void addKitWords(Language& language) {
    language.addCommand({"kit", true, parseKit});
    language.addCondition({"kit", true, parseKitCondition});
}

}  // namespace engine::scenario
