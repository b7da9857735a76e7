// The entry of every CAL into the built-in library.
#pragma once

#include <string_view>

namespace fw {

struct ScriptRunner;
class OperandStack;

// Runs the built-in named `name` on the stack; false ends the run (after the built-in's message).
// Obsolete names and unknown names are errors.
bool CallBuiltin(ScriptRunner& runner, std::string_view name, OperandStack& stack);

} // namespace fw
