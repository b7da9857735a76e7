// The frame every built-in runs in: its operands on the stack, the shared message forms,
// and the table entry by which CAL finds it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "host/host.h"
#include "script/stack.h"
#include "script/value.h"

namespace fw {

struct ScriptRunner;
struct Session;

struct BuiltinCall {
    ScriptRunner& runner; // the runner that executes the CAL (a nested script's own runner)
    OperandStack& stack;
    std::string_view name; // the CAL operand

    Session& session() const;
    Host& host() const;
    Reporter reporter() const;

    int depth() const { return stack.depth(); }
    std::optional<ScriptValue> pop() { return stack.pop(); }
    void push(ScriptValue v) { stack.push(std::move(v)); }

    // "COM: Error\n%s" box, caption "Fluxwise: COM Error"; returns false (the run stops).
    bool error(std::string_view message) const;
    // "COM: Error\n%s '%s'" box; returns false.
    bool errorNamed(std::string_view message, std::string_view name) const;
    // "COM: Warning\n%s\n\nContinue Execution?" Yes/No box; true when answered Yes.
    bool warning(std::string_view message) const;
    // A line of the Session's output list.
    void output(std::string_view line) const;
    // A status text to part 0..2 of the status bar.
    void status(int part, std::string_view text) const;
};

// Returns true to go on, false to end the run (after showing its own message).
using BuiltinFn = bool (*)(BuiltinCall&);

struct BuiltinEntry {
    const char* name;
    BuiltinFn fn;
};

// The registry of built-ins that CAL finds by name. The language knows none of them by itself: the
// application registers every subsystem's entries (an entry of a name already registered is ignored)
// before any script runs: the registry is read without a lock.
void RegisterBuiltins(std::span<const BuiltinEntry> entries);
// Finds a built-in by its exact, case-sensitive name; null when there is none.
BuiltinFn FindBuiltin(std::string_view name);

} // namespace fw
