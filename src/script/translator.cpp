// Expression translator: operator spacing, split search by rank, calls, directives and operands.
#include "script/translator.h"

#include <cstring>

namespace fw {
namespace {

bool IsOperatorChar(char c) { return std::strchr("!()*+,-/<=>[]^|&", c) != nullptr && c != '\0'; }

bool IsTwoCharOperator(std::string_view s, size_t i) {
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

constexpr auto op = [](OpCode c) { return static_cast<std::uint8_t>(c); };

const Token kTokens[] = {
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

const Token* TokenAt(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return nullptr;
    for (const Token& t : kTokens)
        if (s[i] == t.text[0] && s[i + 1] == t.text[1]) return &t;
    return nullptr;
}

// Translates s = whole[begin, end); emits into out and records the visit in nodes (either may be null).
void Translate(std::string_view whole, size_t begin, size_t end, int parent, SplitNode::Side side,
               std::vector<Instruction>* out, std::vector<SplitNode>* nodes) {
    std::string_view s = whole.substr(begin, end - begin);
    if (s.empty()) return;
    int self = -1;
    if (nodes) {
        self = static_cast<int>(nodes->size());
        SplitNode n;
        n.begin = begin;
        n.end = end;
        n.parent = parent;
        n.side = side;
        nodes->push_back(n);
    }
    auto emit = [&](std::uint8_t code, std::string operand, bool has) {
        if (out) out->push_back(MakeInstruction(code, std::move(operand), has));
    };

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
        if (nodes) {
            (*nodes)[self].at = begin + bestPos;
            (*nodes)[self].rank = best->rank;
        }
        std::string_view left = s.substr(0, bestPos);
        if (bestPos != 0 && best->binary) emit(best->binary, std::string(), false);
        if (best->assigns) {
            emit(op(OpCode::SET), std::string(left), true);
            if (best->compound) emit(best->compound, std::string(), false);
        } else if (bestPos == 0 && best->text[0] == '-' && best->text[1] == ' ') {
            emit(op(OpCode::NEG), std::string(), false);
        }
        if (best->translateLeft) Translate(whole, begin, begin + bestPos, self, SplitNode::Left, out, nodes);
        Translate(whole, begin + bestPos + 2, end, self, SplitNode::Right, out, nodes);
        return;
    }

    // A call or a parenthesised part: "( " before any double quote.
    size_t quote = s.find('"');
    size_t paren = s.find("( ");
    if (paren != std::string_view::npos && (quote == std::string_view::npos || paren < quote)) {
        if (paren > 0) emit(op(OpCode::CAL), std::string(s.substr(0, paren)), true);
        if (s.size() >= paren + 4 && s.substr(s.size() - 2) == ") ")
            Translate(whole, begin + paren + 2, end - 2, self, SplitNode::Inside, out, nodes);
        return;
    }

    // A directive number~operand.
    size_t tilde = s.find('~');
    if (tilde != std::string_view::npos) {
        int number = LeadingInteger(s.substr(0, std::min<size_t>(tilde, 5)));
        emit(static_cast<std::uint8_t>(number & 0xFF), std::string(s.substr(tilde + 1)), true);
        return;
    }

    emit(op(OpCode::PSH), std::string(s), true);
}

} // namespace

std::string SpaceOperators(std::string_view statement) {
    std::string stripped;
    stripped.reserve(statement.size());
    bool inText = false;
    for (char c : statement) {
        if (c == '"') inText = !inText;
        if (!inText && (c == ' ' || c == '\t' || c == ';')) continue;
        stripped += c;
    }
    std::string spaced;
    spaced.reserve(stripped.size() * 2);
    inText = false;
    for (size_t i = 0; i < stripped.size(); ++i) {
        char c = stripped[i];
        if (c == '"') inText = !inText;
        if (!inText && IsTwoCharOperator(stripped, i)) {
            spaced += c;
            spaced += stripped[++i];
            continue;
        }
        spaced += c;
        if (!inText && IsOperatorChar(c)) spaced += ' ';
    }
    return spaced;
}

std::vector<Instruction> TranslateStatement(std::string_view statement) {
    std::vector<Instruction> out;
    std::string spaced = SpaceOperators(statement);
    Translate(spaced, 0, spaced.size(), -1, SplitNode::Whole, &out, nullptr);
    return out;
}

std::vector<SplitNode> SplitTree(std::string_view spaced) {
    std::vector<SplitNode> nodes;
    Translate(spaced, 0, spaced.size(), -1, SplitNode::Whole, nullptr, &nodes);
    return nodes;
}

void TranslateInto(CompiledScript& program, std::string_view statement, int line) {
    std::vector<Instruction> emitted = TranslateStatement(statement);
    for (auto it = emitted.rbegin(); it != emitted.rend(); ++it) {
        it->line = line;
        program.append(std::move(*it));
    }
}

} // namespace fw
