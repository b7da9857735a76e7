// `fluxwise check`: compiles a script without running it and warns about the constructs that the
// language reads differently from what a newcomer expects, each with the reading it will take.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/host.h"

namespace fw {

struct ScriptRunner;

struct CheckWarning {
    int line = 0;     // source line of the construct
    std::string rule; // the id of the rule that warned
    std::string text; // what the program will do, and what to write instead
};

// One class of warning: a stable id and, in a line, what the language does there.
struct CheckRule {
    const char* id;
    const char* reading;
};

// Every warning class, in the order in which they are tried.
std::span<const CheckRule> CheckRules();

// Compiles the runner's text as CompileRunner does (a failure shows its box) and, when it compiles,
// fills `warnings` in line order. Returns whether the text compiled.
bool CheckRunner(ScriptRunner& runner, std::vector<CheckWarning>& warnings);

} // namespace fw
