// The script compiler: compaction, statements and blocks, the syntax check, and the expansion of
// if, else, for and while into directives with generated labels.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "script/program.h"

namespace fw {

// Number of characters of the line end at text[i] (LF, CRLF or CR), 0 when none starts there.
size_t LineEndLength(std::string_view text, size_t i);

// Drops blanks outside quoted text, line ends and comments.
std::string CompactScript(std::string_view text);

// The first syntax fault of one statement (including its final character), or an empty text.
std::string CheckStatementSyntax(std::string_view statement);

// Compiles a script text into program. `text` null means the runner holds no text.
// Shows its own message on failure (some failures are silent) and returns false.
bool CompileScript(const std::string* text, CompiledScript& program, const Reporter& reporter);

} // namespace fw
