// The help table of the built-ins and the word classifier shared by the editor's colouring
// and its help pop-up.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct HelpEntry {
    const char* name;
    const char* text;
};

inline constexpr int kHelpTableSize = 59;
extern const HelpEntry kHelpTable[kHelpTableSize];

// The help text of a built-in name, or null when the table has no entry for it.
const char* FindHelp(std::string_view name);

// The groups of the help table, in the order in which the table first names a member of each.
std::span<const char* const> HelpGroups();
// The group of a help-table name (one of HelpGroups()); "" for a name outside the table.
const char* HelpGroup(std::string_view name);
// The first line of a help text without its leading "Name - " and the blanks around it.
std::string HelpSummary(std::string_view text);
// The help-table names nearest to `name` (case-insensitive edit distance), best first; none when
// nothing is near enough to be a likely slip.
std::vector<std::string> NearestHelpNames(std::string_view name);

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
