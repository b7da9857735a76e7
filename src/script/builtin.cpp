// The built-in call frame: shared message forms, obsolete names and the unknown-name error.
#include "script/builtin.h"

#include "script/builtin_frame.h"
#include "script/messages.h"
#include "script/runner.h"
#include "session/session.h"

namespace fw {

Session& BuiltinCall::session() const { return *runner.session; }
Host& BuiltinCall::host() const { return *runner.session->host; }
Reporter BuiltinCall::reporter() const { return runner.reporter(); }

bool BuiltinCall::error(std::string_view message) const {
    ShowComError(reporter(), message);
    return false;
}

bool BuiltinCall::errorNamed(std::string_view message, std::string_view n) const {
    ShowComErrorNamed(reporter(), message, n);
    return false;
}

bool BuiltinCall::warning(std::string_view message) const { return AskToContinue(reporter(), message); }

void BuiltinCall::output(std::string_view line) const { reporter().line(line); }

void BuiltinCall::status(int part, std::string_view text) const { reporter().status(part, text); }

bool CallBuiltin(ScriptRunner& runner, std::string_view name, OperandStack& stack) {
    Reporter reporter = runner.reporter();
    if (name == "StartBuild") return ShowComError(reporter, "StartBuild is an obsolete function"), false;
    if (name == "EndBuild") return ShowComError(reporter, "EndBuild is an obsolete function, use MeshBuild"), false;
    if (name == "Solve") return ShowComError(reporter, "Solve is an obsolete function, use MeshSolve"), false;
    BuiltinFn fn = FindBuiltin(name);
    if (!fn) {
        ShowComErrorNamed(reporter, "Cannot recognise function", name);
        return false;
    }
    BuiltinCall call{runner, stack, name};
    return fn(call);
}

} // namespace fw
