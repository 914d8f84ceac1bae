#pragma once
// Field values and operation arguments as scripts write them: read by the field's or the
// argument's kind (int, float, bool, text, vector, a reference by path, a list), shown back as text,
// and compared.

#include <functional>
#include <optional>
#include <string>

#include "engine/scenario/language.hpp"
#include "platform/binder.hpp"

namespace engine::scenario {

// A value read from script words. References are paths until the line runs; making the value then
// finds the objects, or says what is missing ("expected an object at 'Canvas/Coin', got nothing").
using ValueMaker = std::function<std::optional<platform::FieldValue>(Context&, std::string& error)>;

// Reads `words` as a value of `type`: one word for a number, a bool (true or false), a text or a
// reference (a path, or `none` for an empty handle); three numbers for a vector; any number of
// elements for a list. Empty, with `error` set ("expected an integer, got 'ten'"), when they are not.
ValueMaker readValue(const platform::ValueType& type, Words words, std::string& error);

// A value for a field of a component on `owner`: read as readValue reads it, except that a field
// that holds an asset (a material, a texture, a state machine) takes one word, the asset's name
// among those of the owner's own scene (as its scene file names them), or `none` for no asset.
using FieldValueMaker = std::function<std::optional<platform::FieldValue>(Context&, const platform::SceneObject& owner, std::string& error)>;
FieldValueMaker readFieldValue(const platform::ValueType& type, Words words, std::string& error);

// Whether script words can write a value of the type (events, lists of records and lists of assets
// cannot).
bool scriptsWrite(const platform::ValueType& type);

// What a value of the type looks like, for messages: "an integer", "three numbers X Y Z".
std::string describeKind(const platform::ValueType& type);

// The value as `print` and failure messages show it: 12, 0.5, true, "text", 1 2 3, Canvas/HUD/Coins,
// none, [a, b].
std::string showValue(const platform::FieldValue& value);

// Whether a comparison of this kind may use `op`: numbers and texts take every OP; bools, vectors,
// references and lists only == and !=.
bool kindTakes(const platform::ValueType& type, Op op);
// Compares by kind: numbers within 0.001 for floats, vectors per axis within 0.001, references by
// the thing they name.
bool compareValues(const platform::FieldValue& actual, Op op, const platform::FieldValue& expected);

// The name of a component as messages give it: the behaviour's class, or the engine kind.
std::string componentName(const platform::Component& component);

}  // namespace engine::scenario
