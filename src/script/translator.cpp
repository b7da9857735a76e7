// Expression translator: operator spacing, split search by rank, calls, directives and operands.
#include "script/translator.h"

#include <algorithm>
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

// The split search of a whole spaced statement, done once. A text [a, b) of the statement is split
// at its loosest operator token at nesting level 0, the leftmost among equals, where the level is
// counted from a. Every text the translator visits starts outside quoted text, so its level at i is
// the statement's level after i minus the statement's level before a: the candidates of [a, b) are
// the tokens in [a, b - 2] whose statement level equals that of a - 1. Tokens are grouped by their
// statement level, each group in position order with a segment tree that gives the loosest (then
// leftmost) token of a range; one search costs O(log n), and no search walks the text.
class SplitIndex {
  public:
    explicit SplitIndex(std::string_view s) { build(s); }

    // The level before position a (0 before the statement).
    int levelBefore(size_t a) const { return a == 0 ? 0 : after_[a - 1]; }

    // The split token of [a, b): its position, or npos.
    size_t best(size_t a, size_t b) const {
        if (b < a + 2) return std::string_view::npos;
        int level = levelBefore(a);
        if (level < minLevel_ || level > maxLevel_) return std::string_view::npos;
        int g = groupOf_[static_cast<size_t>(level - minLevel_)];
        if (g < 0) return std::string_view::npos;
        const Group& group = groups_[static_cast<size_t>(g)];
        const size_t* first = pos_.data() + group.start;
        const size_t* last = first + group.count;
        size_t lo = static_cast<size_t>(std::lower_bound(first, last, a) - first);
        size_t hi = static_cast<size_t>(std::upper_bound(first, last, b - 2) - first);
        if (lo >= hi) return std::string_view::npos;
        return pos_[group.start + query(group, lo, hi)];
    }

    const Token* tokenAt(size_t p) const { return token_[p]; }

    // First position >= a (and < b) of a quote, a "( " and a "~"; npos when none.
    size_t firstQuote(size_t a, size_t b) const { return first(quotes_, a, b); }
    size_t firstParen(size_t a, size_t b) const { return first(parens_, a, b > 0 ? b - 1 : 0); }
    size_t firstTilde(size_t a, size_t b) const { return first(tildes_, a, b); }

  private:
    struct Group {
        size_t start = 0, count = 0; // its tokens: pos_[start, start + count)
        size_t tree = 0;             // its segment tree: tree_[tree, tree + 2 count)
    };

    static size_t first(const std::vector<size_t>& list, size_t a, size_t b) {
        auto it = std::lower_bound(list.begin(), list.end(), a);
        return it != list.end() && *it < b ? *it : std::string_view::npos;
    }

    // Of two token indices of a group, the looser one, then the leftmost.
    size_t better(size_t x, size_t y) const {
        int rx = token_[pos_[x]]->rank, ry = token_[pos_[y]]->rank;
        if (rx != ry) return rx > ry ? x : y;
        return x < y ? x : y;
    }

    // Index (within the group) of the best token among the group's tokens [lo, hi).
    size_t query(const Group& g, size_t lo, size_t hi) const {
        size_t result = lo;
        const size_t* t = tree_.data() + g.tree;
        for (size_t l = lo + g.count, r = hi + g.count; l < r; l >>= 1, r >>= 1) {
            if (l & 1) result = better(result + g.start, t[l++] + g.start) - g.start;
            if (r & 1) result = better(result + g.start, t[--r] + g.start) - g.start;
        }
        return result;
    }

    void build(std::string_view s) {
        size_t n = s.size();
        after_.assign(n, 0);
        token_.assign(n, nullptr);
        int level = 0;
        bool inText = false;
        std::vector<std::pair<int, size_t>> tokens; // (level, position)
        for (size_t i = 0; i < n; ++i) {
            char c = s[i];
            if (c == '"') quotes_.push_back(i);
            if (c == '(' && i + 1 < n && s[i + 1] == ' ') parens_.push_back(i);
            if (c == '~') tildes_.push_back(i);
            if (c == '"') {
                inText = !inText;
            } else if (!inText) {
                if (i + 1 < n && s[i + 1] == ' ') {
                    if (c == '(' || c == '[') ++level;
                    else if (c == ')' || c == ']') --level;
                }
                if (const Token* t = TokenAt(s, i)) {
                    token_[i] = t;
                    tokens.emplace_back(level, i);
                }
            }
            after_[i] = level;
        }
        if (tokens.empty()) return;
        std::stable_sort(tokens.begin(), tokens.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        minLevel_ = tokens.front().first;
        maxLevel_ = tokens.back().first;
        groupOf_.assign(static_cast<size_t>(maxLevel_ - minLevel_ + 1), -1);
        pos_.reserve(tokens.size());
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (k == 0 || tokens[k].first != tokens[k - 1].first) {
                groupOf_[static_cast<size_t>(tokens[k].first - minLevel_)] = static_cast<int>(groups_.size());
                groups_.push_back(Group{k, 0, 0});
            }
            ++groups_.back().count;
            pos_.push_back(tokens[k].second);
        }
        // Bottom-up segment trees: leaves at [count, 2 count), each node the better of its children.
        for (Group& g : groups_) {
            g.tree = tree_.size();
            tree_.resize(tree_.size() + 2 * g.count);
            size_t* t = tree_.data() + g.tree;
            for (size_t k = 0; k < g.count; ++k) t[g.count + k] = k;
            for (size_t k = g.count - 1; k >= 1; --k)
                t[k] = better(t[2 * k] + g.start, t[2 * k + 1] + g.start) - g.start;
        }
    }

    std::vector<int> after_;            // level after each position
    std::vector<const Token*> token_;   // the token starting at each position outside text
    std::vector<size_t> pos_;           // token positions, grouped by level, ascending in a group
    std::vector<Group> groups_;
    std::vector<int> groupOf_;          // level - minLevel_ -> group, -1 when none
    std::vector<size_t> tree_;
    std::vector<size_t> quotes_, parens_, tildes_;
    int minLevel_ = 0, maxLevel_ = -1;
};

// Translates the spaced statement s; emits into out and records each visited text in nodes (either
// may be null). The texts are visited depth first with an explicit stack (left part before right),
// so that neither the time nor the stack depth follows the statement's nesting.
void Translate(std::string_view s, std::vector<Instruction>* out, std::vector<SplitNode>* nodes) {
    struct Item {
        size_t begin, end;
        int parent;
        SplitNode::Side side;
    };
    SplitIndex index(s);
    std::vector<Item> work{{0, s.size(), -1, SplitNode::Whole}};
    auto emit = [&](std::uint8_t code, std::string_view operand, bool has) {
        if (out) out->push_back(MakeInstruction(code, std::string(operand), has));
    };
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        size_t a = item.begin, b = item.end;
        if (a >= b) continue;
        int self = -1;
        if (nodes) {
            self = static_cast<int>(nodes->size());
            SplitNode n;
            n.begin = a;
            n.end = b;
            n.parent = item.parent;
            n.side = item.side;
            nodes->push_back(n);
        }

        size_t p = index.best(a, b);
        if (p != std::string_view::npos) {
            const Token* t = index.tokenAt(p);
            if (nodes) {
                (*nodes)[self].at = p;
                (*nodes)[self].rank = t->rank;
            }
            std::string_view left = s.substr(a, p - a);
            if (p != a && t->binary) emit(t->binary, std::string_view(), false);
            if (t->assigns) {
                emit(op(OpCode::SET), left, true);
                if (t->compound) emit(t->compound, std::string_view(), false);
            } else if (p == a && t->text[0] == '-' && t->text[1] == ' ') {
                emit(op(OpCode::NEG), std::string_view(), false);
            }
            work.push_back({p + 2, b, self, SplitNode::Right});
            if (t->translateLeft) work.push_back({a, p, self, SplitNode::Left});
            continue;
        }

        // A call or a parenthesised part: "( " before any double quote.
        size_t quote = index.firstQuote(a, b);
        size_t paren = index.firstParen(a, b);
        if (paren != std::string_view::npos && (quote == std::string_view::npos || paren < quote)) {
            if (paren > a) emit(op(OpCode::CAL), s.substr(a, paren - a), true);
            if (b >= paren + 4 && s[b - 2] == ')' && s[b - 1] == ' ')
                work.push_back({paren + 2, b - 2, self, SplitNode::Inside});
            continue;
        }

        // A directive number~operand.
        size_t tilde = index.firstTilde(a, b);
        if (tilde != std::string_view::npos) {
            int number = LeadingInteger(s.substr(a, std::min<size_t>(tilde - a, 5)));
            emit(static_cast<std::uint8_t>(number & 0xFF), s.substr(tilde + 1, b - tilde - 1), true);
            continue;
        }

        emit(op(OpCode::PSH), s.substr(a, b - a), true);
    }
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
    Translate(spaced, &out, nullptr);
    return out;
}

std::vector<SplitNode> SplitTree(std::string_view spaced) {
    std::vector<SplitNode> nodes;
    Translate(spaced, nullptr, &nodes);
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
