// The help table of the built-ins and the word classifier shared by the editor's colouring
// and its help pop-up.
#pragma once

#include <cstddef>
#include <string_view>

namespace fw {

struct HelpEntry {
    const char* name;
    const char* text;
};

inline constexpr int kHelpTableSize = 59;
extern const HelpEntry kHelpTable[kHelpTableSize];

// The help text of a built-in name, or null when the table has no entry for it.
const char* FindHelp(std::string_view name);

// Word classes of the editor: 0 plain, 1 comment, 2 keyword, 3 text, 4 built-in name.
enum WordClass { kPlain = 0, kComment = 1, kKeyword = 2, kText = 3, kBuiltinName = 4 };

struct WordInfo {
    int wordClass = kPlain;
    size_t length = 0;         // length of the word read at the position
    const char* help = nullptr; // the help text of a built-in name
};

// Reads the word at `pos` up to the end of the text, a line end, a blank or one of ()[];{}
// and classifies it: "if", "for", "while", "else" are keywords, help-table names built-ins.
WordInfo ClassifyWord(std::string_view text, size_t pos);

} // namespace fw
