#include "engine/standins/android_standin.hpp"

#include <mutex>
#include <utility>

namespace engine {

namespace android_detail {

using platform::AndroidError;
using platform::AndroidObject;
using platform::AndroidValue;

struct Runtime {
    mutable std::mutex mutex;
    std::vector<StartedIntent> started;
    std::vector<StartedIntent> failed;
    bool startFails = false;
    // Kept here so that every class lookup hands out the same activity. The activity's own pointer
    // back is weak; a shared one would keep both alive for ever.
    std::shared_ptr<AndroidObject> activity;
};

// Describes arguments for an error message: a string followed by an intent gives "text,
// android.content.Intent".
std::string argumentKinds(const std::vector<AndroidValue>& arguments) {
    std::string kinds;
    for (const AndroidValue& argument : arguments) {
        if (!kinds.empty()) kinds += ", ";
        if (std::holds_alternative<std::string>(argument)) {
            kinds += "text";
        } else {
            // A value that is not a string is taken to be an object; std::get throws
            // std::bad_variant_access if it is neither.
            const auto& object = std::get<std::shared_ptr<AndroidObject>>(argument);
            kinds += object ? object->className() : "null";
        }
    }
    return kinds;
}

// Being [[noreturn]], it can end a branch of call() that has no object to return. Calling setType
// with two strings reports "android.content.Intent has no method setType(text, text)".
[[noreturn]] void noSuchMethod(std::string_view className, std::string_view name,
                               const std::vector<AndroidValue>& arguments) {
    throw AndroidError("Android bridge: " + std::string(className) + " has no method " + std::string(name) + "(" +
                       argumentKinds(arguments) + ")");
}

// Once this returns true, the caller may index the first `count` arguments and take each as a
// string without further checks.
bool allTexts(const std::vector<AndroidValue>& arguments, std::size_t count) {
    if (arguments.size() != count) return false;
    for (const AndroidValue& argument : arguments) {
        if (!std::holds_alternative<std::string>(argument)) return false;
    }
    return true;
}

// call() uses shared_from_this, which throws std::bad_weak_ptr unless a shared_ptr owns the
// object, so create intents with make_shared, as IntentClass::newObject does.
class IntentObject final : public AndroidObject, public std::enable_shared_from_this<IntentObject> {
public:
    std::string className() const override { return std::string(AndroidStandin::intentClass); }

    // The setters return the intent itself, as Android's do.
    std::shared_ptr<AndroidObject> call(std::string_view name, const std::vector<AndroidValue>& arguments) override {
        // The name and the arguments must both fit, much as Java picks an overload: a known name
        // with a wrong count or an object argument falls through to noSuchMethod.
        if (name == "setAction" && allTexts(arguments, 1)) {
            intent_.action = std::get<std::string>(arguments[0]);
        } else if (name == "setType" && allTexts(arguments, 1)) {
            intent_.type = std::get<std::string>(arguments[0]);
        } else if (name == "putExtra" && allTexts(arguments, 2)) {
            // Assigning through operator[] means that a repeated key replaces the earlier value.
            intent_.extras[std::get<std::string>(arguments[0])] = std::get<std::string>(arguments[1]);
        } else {
            noSuchMethod(className(), name, arguments);
        }
        return shared_from_this();
    }

    const StartedIntent& contents() const { return intent_; }

private:
    StartedIntent intent_;
};

// The activity reaches the Runtime only through a weak pointer, so game code may hold on to it
// after the AndroidStandin is gone.
class ActivityObject final : public AndroidObject {
public:
    explicit ActivityObject(std::weak_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

    std::string className() const override { return std::string(AndroidStandin::activityClass); }

    std::shared_ptr<AndroidObject> call(std::string_view name, const std::vector<AndroidValue>& arguments) override {
        const IntentObject* intent = nullptr;
        if (name == "startActivity" && arguments.size() == 1 &&
            std::holds_alternative<std::shared_ptr<AndroidObject>>(arguments[0])) {
            // The cast gives null for a null object as well as for an object of another class, so
            // both are refused below before anything is recorded.
            intent = dynamic_cast<const IntentObject*>(std::get<std::shared_ptr<AndroidObject>>(arguments[0]).get());
        }
        if (!intent) noSuchMethod(className(), name, arguments);
        // Without a Runtime there is nowhere to record the start, and the call just returns null.
        if (const std::shared_ptr<Runtime> runtime = runtime_.lock()) {
            std::lock_guard lock(runtime->mutex);
            if (runtime->startFails) {
                const StartedIntent& contents = intent->contents();
                // Recorded before the throw, so that failedIntents() includes this attempt;
                // unwinding then releases the lock.
                runtime->failed.push_back(contents);
                throw AndroidError(std::string(AndroidStandin::activityNotFound) +
                                   ": No Activity found to handle Intent { act=" + contents.action + " typ=" + contents.type + " }");
            }
            // The list gets a copy, so filling the same intent further later does not alter the
            // record, and starting it twice adds two entries.
            runtime->started.push_back(intent->contents());
        }
        return nullptr;
    }

private:
    const std::weak_ptr<Runtime> runtime_;
};

// Refuses every request by default. A subclass overrides what its class really offers and passes
// unknown field names on to noSuchField, which keeps the error texts alike.
class ClassStandin : public platform::AndroidClass {
public:
    explicit ClassStandin(std::string_view name) : name_(name) {}

    std::string name() const override { return name_; }
    std::shared_ptr<AndroidObject> newObject() override {
        throw AndroidError("Android bridge: class " + name_ + " has no constructor without arguments");
    }
    std::string staticText(std::string_view field) const override { noSuchField(field, "text"); }
    std::shared_ptr<AndroidObject> staticObject(std::string_view field) const override { noSuchField(field, "object"); }

protected:
    [[noreturn]] void noSuchField(std::string_view field, std::string_view kind) const {
        throw AndroidError("Android bridge: class " + name_ + " has no static " + std::string(kind) + " field " +
                           std::string(field));
    }

private:
    std::string name_;
};

class IntentClass final : public ClassStandin {
public:
    IntentClass() : ClassStandin(AndroidStandin::intentClass) {}

    // Each call makes a fresh, empty intent, so no extras carry over from an earlier one.
    std::shared_ptr<AndroidObject> newObject() override { return std::make_shared<IntentObject>(); }
    std::string staticText(std::string_view field) const override {
        if (field == "ACTION_SEND") return std::string(AndroidStandin::actionSend);
        if (field == "EXTRA_TEXT") return std::string(AndroidStandin::extraText);
        if (field == "EXTRA_SUBJECT") return std::string(AndroidStandin::extraSubject);
        noSuchField(field, "text");
    }
};

class PlayerClass final : public ClassStandin {
public:
    explicit PlayerClass(std::shared_ptr<AndroidObject> activity)
        : ClassStandin(platform::androidPlayerClass), activity_(std::move(activity)) {}

    // Hands out the shared activity itself, not a copy, whichever PlayerClass is asked.
    std::shared_ptr<AndroidObject> staticObject(std::string_view field) const override {
        if (field == platform::androidPlayerActivityField) return activity_;
        noSuchField(field, "object");
    }

private:
    const std::shared_ptr<AndroidObject> activity_;
};

}  // namespace android_detail

AndroidStandin::AndroidStandin() : runtime_(std::make_shared<android_detail::Runtime>()) {
    // The activity needs a weak pointer to the Runtime, so the Runtime must already be owned by
    // `runtime_` at this point.
    runtime_->activity = std::make_shared<android_detail::ActivityObject>(runtime_);
}

AndroidStandin::~AndroidStandin() = default;

// Names must match exactly. Each lookup makes a new class object, yet intents started through any
// of them land in the same lists, since the activity comes from the one Runtime.
std::shared_ptr<platform::AndroidClass> AndroidStandin::findClass(std::string_view name) {
    if (name == intentClass) return std::make_shared<android_detail::IntentClass>();
    if (name == platform::androidPlayerClass) return std::make_shared<android_detail::PlayerClass>(runtime_->activity);
    throw platform::AndroidError("Android bridge: class " + std::string(name) + " not found");
}

// Holds for every later start until it is switched back; intents already recorded stay in their
// list.
void AndroidStandin::setStartFails(bool fails) {
    std::lock_guard lock(runtime_->mutex);
    runtime_->startFails = fails;
}

std::vector<StartedIntent> AndroidStandin::failedIntents() const {
    std::lock_guard lock(runtime_->mutex);
    return runtime_->failed;
}

std::size_t AndroidStandin::failedCount() const {
    std::lock_guard lock(runtime_->mutex);
    return runtime_->failed.size();
}

std::vector<StartedIntent> AndroidStandin::startedIntents() const {
    std::lock_guard lock(runtime_->mutex);
    return runtime_->started;
}

// Counts successful starts only: one normal start and one with startFails set give 1 here and 1
// from failedCount().
std::size_t AndroidStandin::intentCount() const {
    std::lock_guard lock(runtime_->mutex);
    return runtime_->started.size();
}

}  // namespace engine
