// The words of the rendering model: `shader NAME supported|unsupported` says whether the device runs
// a shader of the build; `material PATH ...` reads the material that the renderer (or else the
// projector) on PATH draws with (one without a material has the name ""), `sorting-order PATH OP N` a renderer's sorting order, and
// `depth-texture OP N` the main camera's depth-texture flags.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/frame/world.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "platform/projector.hpp"
#include "platform/renderer.hpp"

namespace engine::scenario {
namespace {

// Shown both when the line is too short and when its second word matches no branch of
// parseMaterial, so a new branch there needs its entry here.
const char* const kMaterialUsage =
    "name OP TEXT, queue OP N, float PROPERTY OP N, texture PROPERTY ==|!= NAME (none for none), offset PROPERTY ==|!= X Y, "
    "draws PROPERTY or ignores PROPERTY";

// Six significant digits hide the noise of a float widened to double: 0.1f shows as 0.1, not
// 0.100000001. Large values switch to an exponent, 1234567 becoming 1.23457e+06, and the longest
// result still fits the buffer.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The material the renderer on the object draws with, else its projector's; null for none.
std::shared_ptr<platform::Material> drawnMaterial(const platform::SceneObject& object, bool& hasSurface) {
    // A renderer settles the matter even when its material is null; the projector is then not
    // looked at. `hasSurface` lets the caller tell an object with nothing to draw with from a
    // surface that merely lacks a material, as both return null.
    if (const auto* renderer = object.findComponent<platform::Renderer>()) {
        hasSurface = true;
        return renderer->sharedMaterial();
    }
    if (const auto* projector = object.findComponent<platform::Projector>()) {
        hasSurface = true;
        return projector->material();
    }
    hasSurface = false;
    return nullptr;
}

Action parseShader(Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "a shader name and supported or unsupported", pc)) return nullptr;
    // The word must stand unquoted, so "supported" in quotes is refused while the script is
    // checked, before anything plays.
    if (words[1].quoted || (words[1].text != "supported" && words[1].text != "unsupported")) {
        return pc.fail(expectedGot("supported or unsupported", words[1]));
    }
    // The action keeps its own copies of the words, because it runs long after parsing. Whether
    // the build has such a shader is known only then, so an unknown name stops the scenario at
    // this step and not at the check.
    return [name = words[0].text, supported = words[1].text == "supported"](Context& context) {
        if (!context.world().shaderLibrary().setSupported(name, supported)) {
            return Outcome::cannotRun("expected a shader of the build, got " + quoteText(name));
        }
        return Outcome::ok();
    };
}

// Works in two stages. While the script is parsed, the second word picks a branch that checks the
// word count, the operator and the operand and builds `read`. The check returned at the end finds
// the object and its material each time it is evaluated and passes them to `read`, so a malformed
// line is refused before any scenario plays.
Check parseMaterial(Words words, ParseContext& pc) {
    if (words.size() < 2) return pc.fail(std::string("expected a path and then ") + kMaterialUsage);
    const std::string path = words[0].text;
    // A quoted word becomes empty, matches no branch and ends in the usage message.
    const std::string what = words[1].quoted ? std::string() : words[1].text;
    using Read = std::function<Verdict(const platform::Material&, const World&)>;
    Read read;
    // A surface without a material has an empty name and nothing else to read.
    bool readsWithout = false;
    if (what == "name") {
        readsWithout = true;
        if (!fits(words, 4, 4, "material PATH name OP TEXT", pc)) return nullptr;
        const auto op = parseOp(words[2]);
        if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[2]));
        read = [op = *op, text = words[3].text](const platform::Material& m, const World&) {
            return Verdict::when(compare(m.name, op, text), quoteText(m.name));
        };
    } else if (what == "queue") {
        if (!fits(words, 4, 4, "material PATH queue OP N", pc)) return nullptr;
        const auto op = parseOp(words[2]);
        if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[2]));
        const auto value = parseInteger(words[3]);
        if (!value) return pc.fail(expectedGot("a whole number", words[3]));
        read = [op = *op, value = *value](const platform::Material& m, const World&) {
            // The comparison type is spelled out so that the queue and the parsed number are
            // compared as 64-bit values.
            return Verdict::when(compare<std::int64_t>(m.renderQueue, op, value), std::to_string(m.renderQueue));
        };
    } else if (what == "float") {
        if (!fits(words, 5, 5, "material PATH float PROPERTY OP N", pc)) return nullptr;
        const auto op = parseOp(words[3]);
        if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[3]));
        const auto value = parseDecimal(words[4]);
        if (!value) return pc.fail(expectedGot("a number", words[4]));
        read = [property = words[2].text, op = *op, value = *value](const platform::Material& m, const World&) {
            const auto it = m.floats.find(property);
            // A property the material does not hold fails under every operator, `!=` included, so
            // a misspelt name cannot pass as "different".
            if (it == m.floats.end()) return Verdict::when(false, "no " + quoteText(property));
            return Verdict::when(compareNumbers(it->second, op, value), number(it->second));
        };
    } else if (what == "texture") {
        if (!fits(words, 5, 5, "material PATH texture PROPERTY ==|!= NAME", pc)) return nullptr;
        const auto op = parseOp(words[3]);
        // Only equality makes sense for a texture, so the ordering operators are refused here
        // although parseOp accepts them.
        if (!op || (*op != Op::Eq && *op != Op::Ne)) return pc.fail(expectedGot("== or !=", words[3]));
        // Bare none turns into the empty name, which is also what a missing texture is read as
        // below; "none" in quotes stays the name of a real texture.
        const std::string name = !words[4].quoted && words[4].text == "none" ? std::string() : words[4].text;
        read = [property = words[2].text, op = *op, name](const platform::Material& m, const World&) {
            const auto texture = m.textureOf(property);
            const std::string seen = texture ? texture->name : std::string();
            // With no texture, `== none` compares two empty strings and holds, while `!= none`
            // fails and shows none.
            return Verdict::when(compare(seen, op, name), texture ? quoteText(seen) : "none");
        };
    } else if (what == "offset") {
        if (!fits(words, 6, 6, "material PATH offset PROPERTY ==|!= X Y", pc)) return nullptr;
        const auto op = parseOp(words[3]);
        if (!op || (*op != Op::Eq && *op != Op::Ne)) return pc.fail(expectedGot("== or !=", words[3]));
        const auto x = parseDecimal(words[4]);
        const auto y = parseDecimal(words[5]);
        if (!x) return pc.fail(expectedGot("a number", words[4]));
        if (!y) return pc.fail(expectedGot("a number", words[5]));
        read = [property = words[2].text, equal = *op == Op::Eq, x = *x, y = *y](const platform::Material& m, const World&) {
            const platform::Vec2 seen = m.textureOffsetOf(property);
            const bool same = compareNumbers(seen.x, Op::Eq, x) && compareNumbers(seen.y, Op::Eq, y);
            // Both axes must match to count as the same, and the operator then says which answer
            // is wanted. For `!= 0 0` an offset of 0 0.5 gives same = false and equal = false, so
            // the check holds: one differing axis is enough.
            return Verdict::when(same == equal, number(seen.x) + " " + number(seen.y));
        };
    } else if (what == "draws" || what == "ignores") {
        if (!fits(words, 3, 3, "material PATH draws|ignores PROPERTY", pc)) return nullptr;
        read = [property = words[2].text, wanted = what == "draws"](const platform::Material& m, const World& world) {
            // `Read` takes the world as const, but the shader library is reached through a
            // non-const one. The world comes from context.world(), which yields a mutable
            // reference, so the cast only takes back the constness added on the way.
            const bool drawn = const_cast<World&>(world).shaderLibrary().draws(m, property);
            // One reading serves both words: `draws` wants true and `ignores` wants false, and the
            // text shown reports what was found, not what was wanted.
            return Verdict::when(drawn == wanted, std::string(drawn ? "drawn" : "not drawn") + " by shader " + quoteText(m.shader));
        };
    } else {
        return pc.fail(expectedGot(kMaterialUsage, words[1]));
    }
    return [path, read = std::move(read), readsWithout](Context& context) -> Verdict {
        const platform::SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        bool hasSurface = false;
        const auto material = drawnMaterial(*object, hasSurface);
        // Having neither renderer nor projector means the line cannot run, whereas a surface
        // without a material is an ordinary expectation that fails.
        if (!hasSurface) return Verdict::cannotRun("expected a renderer or a projector on " + quoteText(path) + ", got none");
        if (!material) {
            platform::Material none;
            // Cleared so that `name == ""` holds whatever name a new Material starts with. Only
            // the name branch gets this empty material; the others answer "no material", so even
            // `texture PROPERTY == none` fails here.
            none.name.clear();
            return readsWithout ? read(none, context.world()) : Verdict::when(false, "no material");
        }
        return read(*material, context.world());
    };
}

Check parseSortingOrder(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a path, an OP and a whole number", pc)) return nullptr;
    const auto op = parseOp(words[1]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[1]));
    const auto value = parseInteger(words[2]);
    if (!value) return pc.fail(expectedGot("a whole number", words[2]));
    return [path = words[0].text, op = *op, value = *value](Context& context) -> Verdict {
        const platform::SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        // Only a renderer has a sorting order here, so an object with just a projector is refused,
        // unlike for `material`.
        const auto* renderer = object->findComponent<platform::Renderer>();
        if (!renderer) return Verdict::cannotRun("expected a renderer on " + quoteText(path) + ", got none");
        return Verdict::when(compare<std::int64_t>(renderer->sortingOrder(), op, value), std::to_string(renderer->sortingOrder()));
    };
}

}  // namespace

void addRenderWords(Language& language) {
    language.addCommand({"shader", true, parseShader});
    language.addCondition({"material", true, parseMaterial});
    language.addCondition({"sorting-order", true, parseSortingOrder});
    language.addCondition({"depth-texture", true, [](Words words, ParseContext& pc) {
                               return countCheck(words, "depth-texture", pc, [](World& world) -> std::int64_t {
                                   const auto camera = world.mainCamera();
                                   // Without a main camera the value is -1, so `== 0` does not
                                   // hold as if a camera with no flags were there. The operators
                                   // still treat it as a number: `< 1` holds.
                                   return camera ? camera->depthTextureMode() : -1;
                               });
                           }});
}

}  // namespace engine::scenario
