// The options of `fluxwise run` for sweeps and schedulers: --set NAME=VALUE (script parameters),
// --json FILE (the run's record) and --threads N (the most threads any stage uses).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fw {

struct ScriptRunner;

// One --set: a Float variable, or a String when the value was given in double quotes.
struct ScriptSetting {
    std::string name;
    bool isText = false;
    double number = 0.0;
    std::string text; // the String's text, without its quotes
};

struct RunOptions {
    std::vector<ScriptSetting>
        settings;         // in the order given; a name given again keeps its place and takes the new value
    std::string jsonFile; // empty: no record
    int threads = 0;      // 0: every available core
};

// Reads the option at args[i] when it is --set, --json or --threads, with its value (i then stands on
// the value). Returns 0 when args[i] is none of them, 1 when it was read, and -1 after a line on stderr
// naming the argument when it is malformed.
int ReadRunOption(const std::vector<std::string>& args, std::size_t& i, RunOptions& options);

// Parses NAME=VALUE; false, with the reason in error, when NAME is not a variable name or VALUE neither a
// number nor a text in double quotes.
bool ParseSetting(const std::string& argument, ScriptSetting& setting, std::string& error);

// Makes the settings the variables that exist before the runner's first instruction.
void ApplySettings(const RunOptions& options, ScriptRunner& runner);

} // namespace fw
