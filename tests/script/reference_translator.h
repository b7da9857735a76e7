// The expression translator as first written: a plain recursive split at the loosest operator,
// whose cost grows with the square of a statement's length. Kept as the reference that the
// translator in use must agree with, instruction for instruction (translator tests and the fuzzer).
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "script/program.h"
#include "script/variables.h"

namespace fw::reference {

inline bool IsOperatorChar(char c) { return std::strchr("!()*+,-/<=>[]^|&", c) != nullptr && c != '\0'; }

inline bool IsTwoCharOperator(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return false;
    static const char* const kPairs[] = {"&&", "||", "!=", "==", ">=", "<=", "++", "--", "+=", "-=", "*=", "/="};
    for (const char* p : kPairs)
        if (s[i] == p[0] && s[i + 1] == p[1]) return true;
    return false;
}

struct Token {
    const char* text;
    int rank;
    std::uint8_t binary;   // opcode emitted for a split not at the start (0 = none)
    std::uint8_t compound; // opcode emitted after SET for the assigning tokens (0 = none)
    bool assigns;          // emits SET with the left text
    bool translateLeft;    // the left text is translated
};

inline constexpr auto op = [](OpCode c) { return static_cast<std::uint8_t>(c); };

inline const Token kTokens[] = {
    {"= ", 19, 0, 0, true, false},
    {", ", 18, 0, 0, false, true},
    {"||", 17, op(OpCode::OR), 0, false, true},
    {"&&", 16, op(OpCode::AND), 0, false, true},
    {"-=", 15, 0, op(OpCode::SUB), true, true},
    {"+=", 14, 0, op(OpCode::ADD), true, true},
    {"--", 13, 0, op(OpCode::DEC), true, true},
    {"++", 12, 0, op(OpCode::INC), true, true},
    {"> ", 11, op(OpCode::CG), 0, false, true},
    {"< ", 10, op(OpCode::CL), 0, false, true},
    {"!=", 9, op(OpCode::CNE), 0, false, true},
    {">=", 8, op(OpCode::CGE), 0, false, true},
    {"<=", 7, op(OpCode::CLE), 0, false, true},
    {"==", 6, op(OpCode::CE), 0, false, true},
    {"- ", 5, op(OpCode::SUB), 0, false, true},
    {"+ ", 4, op(OpCode::ADD), 0, false, true},
    {"/ ", 3, op(OpCode::DIV), 0, false, true},
    {"* ", 2, op(OpCode::MUL), 0, false, true},
    {"^ ", 1, op(OpCode::POW), 0, false, true},
    {"*=", 0, 0, op(OpCode::MUL), true, true},
    {"/=", 0, 0, op(OpCode::DIV), true, true},
};

inline const Token* TokenAt(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return nullptr;
    for (const Token& t : kTokens)
        if (s[i] == t.text[0] && s[i + 1] == t.text[1]) return &t;
    return nullptr;
}

inline void Emit(std::vector<Instruction>& out, OpCode code, std::string operand = std::string(), bool has = false) {
    out.push_back(MakeInstruction(static_cast<std::uint8_t>(code), std::move(operand), has));
}

inline void Translate(std::string_view s, std::vector<Instruction>& out) {
    if (s.empty()) return;

    // Split search: the loosest operator at nesting level 0, leftmost among equals.
    const Token* best = nullptr;
    size_t bestPos = 0;
    int level = 0;
    bool inText = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            inText = !inText;
            continue;
        }
        if (inText) continue;
        if (i + 1 < s.size() && s[i + 1] == ' ') {
            if (c == '(' || c == '[') ++level;
            else if (c == ')' || c == ']') --level;
        }
        if (level != 0) continue;
        const Token* t = TokenAt(s, i);
        if (t && (!best || t->rank > best->rank)) {
            best = t;
            bestPos = i;
        }
    }

    if (best) {
        std::string_view left = s.substr(0, bestPos);
        std::string_view right = s.substr(bestPos + 2);
        if (bestPos != 0 && best->binary) out.push_back(MakeInstruction(best->binary, std::string(), false));
        if (best->assigns) {
            Emit(out, OpCode::SET, std::string(left), true);
            if (best->compound) out.push_back(MakeInstruction(best->compound, std::string(), false));
        } else if (bestPos == 0 && best->text[0] == '-' && best->text[1] == ' ') {
            Emit(out, OpCode::NEG);
        }
        if (best->translateLeft) Translate(left, out);
        Translate(right, out);
        return;
    }

    // A call or a parenthesised part: "( " before any double quote.
    size_t quote = s.find('"');
    size_t paren = s.find("( ");
    if (paren != std::string_view::npos && (quote == std::string_view::npos || paren < quote)) {
        if (paren > 0) Emit(out, OpCode::CAL, std::string(s.substr(0, paren)), true);
        if (s.size() >= paren + 4 && s.substr(s.size() - 2) == ") ")
            Translate(s.substr(paren + 2, s.size() - 2 - (paren + 2)), out);
        return;
    }

    // A directive number~operand.
    size_t tilde = s.find('~');
    if (tilde != std::string_view::npos) {
        int number = LeadingInteger(s.substr(0, std::min<size_t>(tilde, 5)));
        out.push_back(MakeInstruction(static_cast<std::uint8_t>(number & 0xFF), std::string(s.substr(tilde + 1))));
        return;
    }

    Emit(out, OpCode::PSH, std::string(s), true);
}

// Translates a spaced statement; the instructions in emission order.
inline std::vector<Instruction> TranslateSpaced(std::string_view spaced) {
    std::vector<Instruction> out;
    Translate(spaced, out);
    return out;
}

} // namespace fw::reference
