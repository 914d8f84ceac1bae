/*
 * Turns an exception that is being handled into one line in the log. failed() has to be called
 * from inside a catch block: describe() throws the exception again to sort it by type, and for a
 * bad reference or index it asks fieldAt() which field holds the address the exception carries.
 * The text then goes to reportError(), which the engine also calls directly when it has a message
 * of its own and no exception.
 */
#include "engine/frame/guard.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <variant>

#include "platform/behaviour.hpp"
#include "platform/ref.hpp"

namespace engine {

using platform::Behaviour;

namespace {

std::string spotName(const std::string& field, const platform::FieldSpot& spot) {
    return spot.item ? field + "[" + std::to_string(spot.index) + "]" : field;
}

}  // namespace

// The object and the behaviour may each be null. With neither, work from the main-loop queue that
// ran out of memory reads "engine (main-loop work): out of memory".
void Guard::reportError(const Behaviour* who, const platform::SceneObject* where, std::string_view operation, std::string_view what) {
    std::string line = who ? who->classInfo().name : std::string("engine");
    if (where) line += " on '" + where->path() + "'";
    line += " (" + std::string(operation) + "): " + std::string(what);
    log_.error(line);
}

void Guard::failed(const Behaviour* who, const platform::SceneObject* where, std::string_view operation) {
    reportError(who, where, operation, describe(who));
}

// The behaviour's own fields are tried before the static fields of the registered classes, and the
// first that claims the address wins. A null address matches nothing, so callers need wording for
// an empty name.
std::string Guard::fieldAt(const Behaviour* who, const void* address) const {
    if (!address) return {};
    if (who) {
        for (const platform::FieldInfo& field : who->classInfo().fields) {
            if (!field.locate) continue;
            if (const platform::FieldSpot spot = field.locate(*who, address); spot.found) return spotName(field.name, spot);
        }
    }
    for (const platform::ClassInfo* info : registry_.inOrder()) {
        for (const platform::StaticInfo& field : info->statics) {
            if (!field.locate) continue;
            if (const platform::FieldSpot spot = field.locate(address); spot.found) return spotName(info->name + "." + field.name, spot);
        }
    }
    return {};
}

// The engine's own texts for what the game's code can run into; a library's own wording ("vector::
// _M_range_check", "bad_variant_access") says nothing to the game's designers.
std::string Guard::describe(const Behaviour* who) const {
    try {
        // A bare throw with no exception being handled ends the program. The handlers are tried
        // from the top, so the specific types must stay above std::exception, their base, which
        // would otherwise take them all.
        throw;
    } catch (const platform::MissingReference& e) {
        const std::string field = fieldAt(who, e.where());
        if (field.empty()) return e.what();
        // "reference to a destroyed TextLabel" reads "VoskiTxt names a destroyed TextLabel".
        constexpr std::string_view kDestroyed = "reference to a destroyed ";
        const std::string_view text = e.what();
        return text.starts_with(kDestroyed) ? field + " names a destroyed " + std::string(text.substr(kDestroyed.size()))
                                            : field + " is not set";
    } catch (const platform::IndexOutOfRange& e) {
        const std::string field = fieldAt(who, e.where());
        // A list of 3 items asked for index 3 gives "index 3 is past the end of its 3 items".
        return (field.empty() ? std::string("a list") : field) + ": index " + std::to_string(e.index()) + " is past the end of its " +
               std::to_string(e.size()) + (e.size() == 1 ? " item" : " items");
    } catch (const std::out_of_range&) {
        return "an index past the end of a list";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::bad_variant_access&) {
        return "a value of another kind than expected";
    } catch (const std::bad_function_call&) {
        return "a call to nothing";
    } catch (const std::bad_cast&) {
        return "a component of another kind than expected";
    } catch (const std::length_error&) {
        return "a list or text grown past its limit";
    } catch (const std::invalid_argument&) {
        return "a value that is not a number";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace engine
