// The script compiler: compaction, statements and blocks, the syntax check, and the expansion of
// if, else, for and while into directives with generated labels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "script/program.h"

namespace fw {

// Number of characters of the line end at text[i] (LF, CRLF or CR), 0 when none starts there.
size_t LineEndLength(std::string_view text, size_t i);

// Where the characters of a compacted text came from: each entry says that the compacted
// characters from `offset` on stem from source line `line` (1-based), until the next entry.
struct LineMap {
    struct Entry {
        size_t offset;
        int line;
    };
    std::vector<Entry> entries;
    // The source line of the compacted character at `offset` (1 when the text is empty).
    int lineAt(size_t offset) const;
};

// Drops blanks outside quoted text, line ends and comments. With `lines`, records the source line
// of every copied character.
std::string CompactScript(std::string_view text, LineMap* lines = nullptr);

// The first syntax fault of one statement (including its final character), or an empty text.
std::string CheckStatementSyntax(std::string_view statement);

// What a caller may watch while a script compiles.
struct CompileWatch {
    // Kept up to date with the source line of the statement being compiled, so that a box raised
    // while compiling can say where.
    int* currentLine = nullptr;
    // Called for every statement handed to the translator (without its ";"), block texts included.
    std::function<void(std::string_view statement, int line)> onStatement;
    // Called for every block header (the text before its "{"), with its line.
    std::function<void(std::string_view header, int line)> onHeader;
};

// Compiles a script text into program. `text` null means the runner holds no text. A UTF-8
// byte-order mark at the start is skipped. Shows its own message on failure and returns false.
// Every instruction carries the source line of the statement it came from.
bool CompileScript(const std::string* text, CompiledScript& program, const Reporter& reporter,
                   const CompileWatch* watch = nullptr);

} // namespace fw
