// Message boxes of the script engine.
#include "script/messages.h"

#include <string>

namespace fw {

// Puts the engine's messages into their fixed wording and shows them through the Reporter.
// AskToContinue is the one function that uses the answer; the others offer just an OK button and
// ignore what comes back.
void ShowComError(const Reporter& r, std::string_view message) {
    r.message("COM: Error\n" + std::string(message), kComErrorCaption, Icon::Warning, Buttons::Ok);
}

void ShowComErrorNamed(const Reporter& r, std::string_view message, std::string_view name) {
    r.message("COM: Error\n" + std::string(message) + " '" + std::string(name) + "'", kComErrorCaption,
              Icon::Warning, Buttons::Ok);
}

bool AskToContinue(const Reporter& r, std::string_view message) {
    Answer a = r.message("COM: Warning\n" + std::string(message) + "\n\nContinue Execution?", kComWarningCaption,
                         Icon::Information, Buttons::YesNo);
    // Any answer other than No lets execution continue, not just Yes.
    return a != Answer::No;
}

void ShowComInfo(const Reporter& r, std::string_view message) {
    r.message("COM: \n" + std::string(message), kComInfoCaption, Icon::Information, Buttons::Ok);
}

void ShowSyntaxError(const Reporter& r, std::string_view message, std::string_view line) {
    // substr shortens the count for a shorter or empty line, so no length test is needed.
    r.message("SCRIPT: Error\n" + std::string(message) + "\nLine: '" + std::string(line.substr(0, 500)) + "'",
              kScriptErrorCaption, Icon::Warning, Buttons::Ok);
}

} // namespace fw
