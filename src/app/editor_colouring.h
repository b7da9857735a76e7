// The script editor's colouring: the word classes of one line of script text as ranges.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace fw {

struct ColourRange {
    std::size_t start = 0;  // character position in the line
    std::size_t length = 0;
    int wordClass = 0;      // WordClass of script/help.h
};

// Colours one line (no line end in it): the whole line is first recorded as plain; then, walking it
// character by character, "//" starts a comment to the end of the line, a double quote starts a text
// up to and including the closing quote (or to the end of the line), and a keyword or built-in name
// found at any position is recorded for its length and skipped. Ranges are in the order recorded and
// are meant to be applied in that order (later ranges cover the first plain one).
std::vector<ColourRange> ColourLine(std::string_view line);

} // namespace fw
