// The stack-machine interpreter that runs a runner's compiled program.
#pragma once

namespace fw {

struct ScriptRunner;

// Runs the runner's program on its operand stack and variable table until the end instruction,
// BRK, ScriptReturn, Stop or an error; then empties the variables (and a top-level run's stack).
void RunProgram(ScriptRunner& runner);

} // namespace fw
