// The desktop shell's entry point.
#pragma once

#include <string>

namespace fw {

// Whether a display server is there for the shell to open its windows on.
bool DisplayAvailable();

// Runs the shell: the root window, Session 1 (with `script` loaded into its editor when given) and the
// event loop until the program ends. Returns the process exit status.
int GuiMain(int argc, char** argv, const std::string& script);

} // namespace fw
