// Help lookup and the word classifier.
#include "script/help.h"

#include <cstring>

namespace fw {

const char* FindHelp(std::string_view name) {
    for (const auto& e : kHelpTable)
        if (name == e.name) return e.text;
    return nullptr;
}

WordInfo ClassifyWord(std::string_view text, size_t pos) {
    WordInfo info;
    size_t end = pos;
    while (end < text.size() && text[end] != '\0' && !std::strchr("\n\r ()[];{}", text[end])) ++end;
    info.length = end - pos;
    if (info.length == 0) return info;
    std::string_view word = text.substr(pos, info.length);
    if (word == "if" || word == "for" || word == "while" || word == "else") {
        info.wordClass = kKeyword;
    } else if (const char* help = FindHelp(word)) {
        info.wordClass = kBuiltinName;
        info.help = help;
    }
    return info;
}

} // namespace fw
