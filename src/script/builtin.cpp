// The built-in call frame: shared message forms, obsolete names and the unknown-name error.
#include "script/builtin.h"

#include <unordered_map>

#include "script/builtin_frame.h"
#include "script/messages.h"
#include "script/runner.h"

namespace fw {

namespace {

using Registry = std::unordered_map<std::string_view, BuiltinFn>;

// The one table from name to function, which RegisterBuiltins fills and CallBuiltin reads through
// FindBuiltin. It is built on first use, so it exists whichever caller comes first. The keys are
// views, so the registered names must outlive the table, as string literals do.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void RegisterBuiltins(std::span<const BuiltinEntry> entries) {
    Registry& r = TheRegistry();
    // emplace leaves an existing key alone, so the first registration of a name wins.
    for (const BuiltinEntry& e : entries) r.emplace(e.name, e.fn);
}

BuiltinFn FindBuiltin(std::string_view name) {
    const Registry& r = TheRegistry();
    const auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

Session& BuiltinCall::session() const { return *runner.session; }
Host& BuiltinCall::host() const {
    return *runner.host;
}
Reporter BuiltinCall::reporter() const { return runner.reporter(); }

// The result is false in every case, so a built-in can show its message and fail in one return
// statement.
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
    // Obsolete names are tested before the table, so an entry registered as Solve would not be
    // reached from here.
    if (name == "StartBuild") return ShowComError(reporter, "StartBuild is an obsolete function"), false;
    if (name == "EndBuild") return ShowComError(reporter, "EndBuild is an obsolete function, use MeshBuild"), false;
    if (name == "Solve") return ShowComError(reporter, "Solve is an obsolete function, use MeshSolve"), false;
    BuiltinFn fn = FindBuiltin(name);
    if (!fn) {
        ShowComErrorNamed(reporter, "Cannot recognise function", name);
        return false;
    }
    // The built-in takes its operands from this stack and pushes its result there; the returned
    // bool tells only whether it succeeded.
    BuiltinCall call{runner, stack, name};
    return fn(call);
}

} // namespace fw
