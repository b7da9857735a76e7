// Reading --set, --json and --threads, and handing the settings to the runner.
#include "cli/run_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "script/runner.h"
#include "script/value.h"
#include "script/variables.h"

namespace fw {

namespace {

// A name a script can assign and read back: a letter or '_', then letters, digits and '_' (an operator
// character, a '.' or a '[' would make it a reference to a part), and not a word that opens a block.
bool IsVariableName(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return s != "if" && s != "for" && s != "while" && s != "else";
}

// A plain decimal number whose value is finite; hexadecimal, "inf" and "nan" are refused.
bool ParseNumber(const std::string& s, double& value) {
    if (!IsPlainNumber(s)) return false;
    value = std::strtod(s.c_str(), nullptr);
    return std::isfinite(value);
}

// Reads a positive whole number of threads.
bool ParseThreads(const std::string& s, int& threads) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    threads = std::atoi(s.c_str());
    return threads >= 1;
}

} // namespace

bool ParseSetting(const std::string& argument, ScriptSetting& setting, std::string& error) {
    const std::size_t eq = argument.find('=');
    if (eq == std::string::npos) {
        error = "expected NAME=VALUE";
        return false;
    }
    setting = ScriptSetting();
    setting.name = argument.substr(0, eq);
    const std::string value = argument.substr(eq + 1);
    if (!IsVariableName(setting.name)) {
        error = "'" + setting.name + "' is not a variable name";
        return false;
    }
    // A script's own texts cannot hold a double quote, so one inside the quotes is refused too.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
        value.find('"', 1) == value.size() - 1) {
        setting.isText = true;
        setting.text = value.substr(1, value.size() - 2);
        return true;
    }
    if (ParseNumber(value, setting.number)) return true;
    error = "'" + value + "' is neither a number nor a text in double quotes";
    return false;
}

int ReadRunOption(const std::vector<std::string>& args, std::size_t& i, RunOptions& options) {
    const std::string& option = args[i];
    if (option != "--set" && option != "--json" && option != "--threads") return 0;
    if (i + 1 == args.size() || args[i + 1].empty()) {
        std::fprintf(stderr, "fluxwise: %s needs a value\n", option.c_str());
        return -1;
    }
    const std::string& value = args[++i];
    if (option == "--json") {
        options.jsonFile = value;
        return 1;
    }
    if (option == "--threads") {
        if (ParseThreads(value, options.threads)) return 1;
        std::fprintf(stderr, "fluxwise: --threads %s: expected a whole number from 1\n", value.c_str());
        return -1;
    }
    ScriptSetting setting;
    std::string error;
    if (!ParseSetting(value, setting, error)) {
        std::fprintf(stderr, "fluxwise: --set %s: %s\n", value.c_str(), error.c_str());
        return -1;
    }
    for (ScriptSetting& s : options.settings)
        if (s.name == setting.name) {
            s = setting; // the last value of a name counts
            return 1;
        }
    options.settings.push_back(setting);
    return 1;
}

void ApplySettings(const RunOptions& options, ScriptRunner& runner) {
    runner.presets.clear();
    for (const ScriptSetting& s : options.settings)
        runner.presets.push_back(s.isText ? ScriptValue::MakeString(s.name, s.text)
                                          : ScriptValue::MakeFloat(s.name, s.number));
}

} // namespace fw
