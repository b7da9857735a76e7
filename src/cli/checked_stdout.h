// Every write to stdout is checked: the first failure is reported on stderr once and remembered, so that
// the command can end with a status that says its output was lost.
#pragma once

#include <string_view>

namespace fw {

// Writes text to stdout; false when this or an earlier write failed (nothing more is written then).
bool StdoutWrite(std::string_view text);
// Writes text and a line end and hands the line to the system at once, so that a kill loses nothing
// printed before it.
bool StdoutLine(std::string_view text);
// Hands what stdout holds to the system; false when that (or an earlier write) failed.
bool StdoutFlush();
// Whether a write to stdout has failed.
bool StdoutFailed();

} // namespace fw
