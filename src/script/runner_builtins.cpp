// The built-ins of the runner: ScriptRun with its nested runner, ScriptParams, ScriptGetParam,
// ScriptReturn.
#include "script/interpreter.h"
#include "script/runner.h"

namespace fw {
namespace {

bool ScriptRun(BuiltinCall& c) {
    if (c.depth() < 1) return c.error("Trying to call 'ScriptRun' with less than one operand");
    ScriptValue file = *c.pop();
    if (file.type != ValueType::String)
        return c.error("Cannot convert param1 ('Filename') in 'ScriptRun' to data type");
    ScriptRunner& caller = c.runner;
    if (caller.nestingDepth() + 1 > kMaxScriptNesting)
        return c.errorNamed(Format("ScriptRun nested deeper than %d levels", kMaxScriptNesting), file.text);

    ScriptRunner nested(caller.session, caller.host, caller.sessionNumber);
    nested.parent = &caller;
    nested.stack = caller.stack;
    nested.parameterCount = caller.stack->depth();
    nested.haltResumesAtOnce = caller.haltResumesAtOnce;
    // While the nested script compiles and runs, a box raised in it can name both places.
    struct ChildScope {
        ScriptRunner& caller;
        ~ChildScope() { caller.child = nullptr; }
    } scope{caller};
    caller.child = &nested;
    if (!ReadScriptFile(nested, file.text)) return c.errorNamed("Cannot read file", file.text);
    if (!CompileRunner(nested)) return c.errorNamed("Cannot parse file script", file.text);
    nested.running = true;
    RunProgram(nested);
    nested.running = false;
    return true; // also when the nested run ended by an error: the calling script goes on
}

bool ScriptParams(BuiltinCall& c) {
    c.push(ScriptValue::MakeFloat("STACKD", c.runner.parameterCount));
    return true;
}

bool ScriptGetParam(BuiltinCall& c) {
    // The next parameter is already on top; the statement's assignment takes it.
    if (c.depth() == 0) {
        c.output("Mesh --> Warning: Cannot return script parameter");
        c.push(ScriptValue::MakeFloat("STACKD", 0.0));
    }
    return true;
}

bool ScriptReturn(BuiltinCall& c) {
    // Pops nothing: the returned value stays on top of the shared stack.
    c.runner.returnAllowed = true;
    c.runner.running = false;
    return true;
}

const BuiltinEntry kEntries[] = {
    {"ScriptRun", ScriptRun},
    {"ScriptParams", ScriptParams},
    {"ScriptGetParam", ScriptGetParam},
    {"ScriptReturn", ScriptReturn},
};

} // namespace

std::span<const BuiltinEntry> RunnerBuiltins() { return kEntries; }

} // namespace fw
