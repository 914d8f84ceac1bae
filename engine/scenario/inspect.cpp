/*
 * Writes plain-text reports on the game to the context's output, such as the saved settings, the
 * log, the scene tree or a single object. The print functions keep no state between calls and
 * gather what they show from the session and the world at that moment. Scene and object reports
 * walk the component and child lists and pass over destroyed entries, which can still be listed.
 * The settings report takes its rows from readSaveFile, which opens its own read-only connection,
 * and sets each one against the value the run holds, so that unflushed changes show.
 */
#include "engine/scenario/inspect.hpp"

#include <sqlite3.h>

#include "engine/components.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// Text is quoted and a number is not, so an integer 5 and the text 5 print differently. A value
// that is not an int32 has to be a string, or std::get throws.
std::string showSetting(const SaveStore::Value& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    return quoteText(std::get<std::string>(value));
}

// What the running game reads for the key, in the kind the file holds it.
SaveStore::Value heldInRun(platform::Settings& settings, const std::string& key, const SaveStore::Value& like) {
    // The caller compares the result with `like`, and variants holding different alternatives are
    // unequal whatever they contain, so the kind has to match.
    if (std::holds_alternative<std::int32_t>(like)) return settings.getInt(key);
    return settings.getText(key);
}

// The first cast that succeeds picks the details, so the order of the branches decides for a type
// that fits several. A component that fits none gets its name and, when switched off, the disabled
// note.
std::string describeComponent(const platform::Component& component) {
    std::string text = componentName(component);
    if (!component.enabled()) text += " (disabled)";
    if (const auto* label = dynamic_cast<const platform::TextLabel*>(&component)) {
        text += " " + quoteText(label->text());
    } else if (const auto* button = dynamic_cast<const HeadlessButton*>(&component)) {
        text += button->interactable ? "" : " (not interactable)";
        // The const_cast only gives access to the list; the loop below reads it and changes
        // nothing.
        auto& handlers = const_cast<HeadlessButton*>(button)->sceneHandlers();
        for (const auto& handler : handlers) {
            // A dead target comes back as null and stays null through the cast; the handler is
            // still listed, with (gone) in place of its class name.
            const auto* target = dynamic_cast<const platform::Behaviour*>(handler.target.getIfAlive());
            text += ", on click " + (target ? target->classInfo().name : std::string("(gone)")) + "." + handler.op->name;
            if (handler.op->arg.kind != platform::ValueKind::None) text += " " + showValue(handler.arg);
        }
        if (!button->codeHandlers().empty()) text += ", and a handler bound in code";
    } else if (const auto* animator = dynamic_cast<const HeadlessAnimator*>(&component)) {
        text += ": state " + (animator->currentState().empty() ? std::string("(none)") : animator->currentState()) + ", played " +
                std::to_string(animator->playCount());
    } else if (const auto* sound = dynamic_cast<const HeadlessSoundSource*>(&component)) {
        text += std::string(": played ") + std::to_string(sound->playCount()) + (sound->isPlaying() ? ", playing" : "");
    } else if (const auto* behaviour = dynamic_cast<const platform::Behaviour*>(&component)) {
        // The first field brings the colon and later ones a comma, so a class without fields adds
        // nothing, not even a bare colon.
        std::string fields;
        for (const auto& field : behaviour->classInfo().fields) {
            fields += (fields.empty() ? ": " : ", ") + field.name + " " + showValue(field.get(*behaviour));
        }
        text += fields;
    }
    return text;
}

// Each depth is two spaces: roots are printed at depth 1, so a grandchild at depth 3 starts after
// six. The caller must check that `object` itself is not destroyed, since only components and
// children are filtered here; a destroyed child is skipped with its whole subtree.
void printTree(std::ostream& out, const SceneObject& object, int depth) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += object.name();
    if (!object.activeSelf()) line += " (hidden)";
    std::string components;
    for (const auto& component : object.components()) {
        if (!component->destroyed()) components += (components.empty() ? "" : ", ") + componentName(*component);
    }
    if (!components.empty()) line += "  [" + components + "]";
    out << line << '\n';
    for (const SceneObject* child : object.children()) {
        if (!child->destroyed()) printTree(out, *child, depth + 1);
    }
}

struct Database {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    ~Database() {
        // The statement goes first, because sqlite3_close refuses a connection that still has
        // unfinalized statements. Both calls accept null, which covers an early return before
        // either was set.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

}  // namespace

Outcome printWallet(Context& context) {
    const auto& read = context.hooks().walletField;
    if (!read) return Outcome::cannotRun("expected a wallet to print, got none: this runner has no wallet hooks");
    std::string line = "wallet:";
    for (const std::string_view field : kWalletFields) {
        const auto value = read(field);
        // The heading is 7 characters long, so the length is above 7 only once a field has been
        // added; that one follows a space, the later ones a comma. A field without a value shows
        // as a question mark.
        line += std::string(line.size() > 7 ? ", " : " ") + std::string(field) + " " + (value ? std::to_string(*value) : "?");
    }
    context.out() << line << '\n';
    return Outcome::ok();
}

Outcome printSettings(Context& context) {
    const auto saved = readSaveFile(context.session().saveDir());
    std::ostream& out = context.out();
    if (!saved || saved->empty()) {
        out << "settings in the save file: none\n";
        return Outcome::ok();
    }
    out << "settings in the save file:\n";
    for (const auto& [key, value] : *saved) {
        out << "  " << key << " = " << showSetting(value);
        if (context.session().running()) {
            // Different values mean that the run changed the setting and the file does not have it
            // yet.
            const SaveStore::Value held = heldInRun(context.world().settings(), key, value);
            if (held != value) out << " (the run holds " << showSetting(held) << ", not flushed)";
        }
        out << '\n';
    }
    return Outcome::ok();
}

Outcome printLog(Context& context) {
    const auto& history = context.session().history();
    context.out() << "log: " << history.size() << (history.size() == 1 ? " line\n" : " lines\n");
    for (const auto& line : history) context.out() << "  " << formatLogLine(line) << '\n';
    return Outcome::ok();
}

Outcome printScene(Context& context) {
    World& world = context.world();
    std::ostream& out = context.out();
    const std::string current = world.currentScene();
    out << "scene " << (current.empty() ? std::string("(none)") : current) << '\n';
    auto printRoots = [&](const std::string& scene) {
        for (const SceneObject* root : world.roots(scene)) {
            if (!root->destroyed()) printTree(out, *root, 1);
        }
    };
    printRoots(current);
    for (const std::string& scene : world.loadedScenes()) {
        // The current scene is already printed, and its tree would appear twice if it were not
        // skipped here.
        if (scene == current) continue;
        out << "scene " << scene << " (additive)\n";
        printRoots(scene);
    }
    if (!world.roots(World::kPersistentScene).empty()) {
        out << "persistent objects\n";
        printRoots(World::kPersistentScene);
    }
    return Outcome::ok();
}

Outcome printObject(Context& context, const SceneObject& object) {
    std::ostream& out = context.out();
    // Two flags tell the cases apart: an object switched off itself prints "hidden (hidden
    // itself)", one under a hidden parent just "hidden".
    out << object.path() << " in " << object.sceneName() << ": " << (object.activeInHierarchy() ? "visible" : "hidden")
        << (object.activeSelf() ? "" : " (hidden itself)") << ", tag " << object.tag() << ", position "
        << showValue(platform::FieldValue{object.position()}) << ", rotation "
        << showValue(platform::FieldValue{object.eulerAngles()}) << '\n';
    for (const auto& component : object.components()) {
        if (!component->destroyed()) out << "  " << describeComponent(*component) << '\n';
    }
    std::string children;
    for (const SceneObject* child : object.children()) {
        if (!child->destroyed()) children += (children.empty() ? "" : ", ") + child->name();
    }
    if (!children.empty()) out << "  children: " << children << '\n';
    return Outcome::ok();
}

// Rows come back in key order. No file, a failed open and a failed query (no settings table, for
// one) all give nullopt, while a table without rows gives an empty vector.
std::optional<std::vector<std::pair<std::string, SaveStore::Value>>> readSaveFile(const std::filesystem::path& saveDir) {
    const std::filesystem::path file = SaveStore::fileIn(saveDir);
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) return std::nullopt;
    Database database;
    // Read-only mode keeps the open from creating a file. A failed open can still leave a handle
    // behind, which Database closes on return.
    if (sqlite3_open_v2(file.string().c_str(), &database.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    // A reader must not checkpoint the game's WAL when it closes.
    sqlite3_db_config(database.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Waits up to 1000 ms for a lock held by another connection, such as the game's, before giving
    // up as busy.
    sqlite3_busy_timeout(database.db, 1000);
    if (sqlite3_prepare_v2(database.db, "SELECT key, value FROM settings ORDER BY key", -1, &database.statement, nullptr) !=
        SQLITE_OK) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, SaveStore::Value>> values;
    while (sqlite3_step(database.statement) == SQLITE_ROW) {
        // SQLite owns this text and the pointer lasts only until the next step, hence the copy. A
        // NULL key gives a null pointer and is read as an empty name.
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(database.statement, 0));
        std::string name = key ? key : "";
        // The type is asked before the column is read as text, because SQLite leaves it undefined
        // after a conversion.
        if (sqlite3_column_type(database.statement, 1) == SQLITE_INTEGER) {
            values.emplace_back(std::move(name), static_cast<std::int32_t>(sqlite3_column_int64(database.statement, 1)));
        } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(database.statement, 1));
            values.emplace_back(std::move(name), std::string(text ? text : ""));
        }
    }
    return values;
}

}  // namespace engine::scenario
