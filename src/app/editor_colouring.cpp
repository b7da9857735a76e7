// Editor colouring of one line.
#include "app/editor_colouring.h"

#include "script/help.h"

namespace fw {

std::vector<ColourRange> ColourLine(std::string_view line) {
    std::vector<ColourRange> ranges;
    ranges.push_back({0, line.size(), kPlain});
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            ranges.push_back({i, line.size() - i, kComment});
            break;
        }
        if (line[i] == '"') {
            // Jumping past the closing quote keeps slashes inside a text from starting a comment:
            // in `a "//" b` the range is {2, 4} and the walk resumes at 6. A backslash does not
            // escape a quote.
            std::size_t close = line.find('"', i + 1);
            std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
            ranges.push_back({i, end - i, kText});
            i = end;
            continue;
        }
        WordInfo w = ClassifyWord(line, i);
        if (w.wordClass == kKeyword || w.wordClass == kBuiltinName) {
            ranges.push_back({i, w.length, w.wordClass});
            // ClassifyWord must give these classes a length of at least 1, or the walk would never
            // advance.
            i += w.length;
        } else {
            ++i;
        }
    }
    return ranges;
}

} // namespace fw
