// The warnings of `fluxwise check`: one row per class, each looking at statements, block headers
// or the compiled program, and saying which reading the program will take.
#include "script/check.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "script/builtin.h"
#include "script/compiler.h"
#include "script/help.h"
#include "script/runner.h"
#include "script/translator.h"

namespace fw {
namespace {

// ---- Text helpers -------------------------------------------------------------------------------

bool IsNameChar(char c) {
    // A dot and any byte with the high bit set count as part of a name, so 1.5, v.x and names in
    // UTF-8 each stay one word. The cast to unsigned char is needed because isalnum is undefined
    // for negative values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || (c & 0x80);
}

// Ends an operand when shown: after it a "-" is a subtraction, not a sign.
bool EndsOperand(char c) {
    // Shown asks this of the last character it has written, so a quote here is the closing one of
    // a text.
    return IsNameChar(c) || c == ')' || c == ']' || c == '"';
}

const char* const kShownPairs[] = {"&&", "||", "!=", "==", ">=", "<=", "+=", "-=", "*=", "/="};

// The statement as a reader would write it: no spacing blanks, binary operators between blanks,
// a blank after each comma, and signs kept on their operand.
// The text without the blanks outside quotes.
std::string Compact(std::string_view text) {
    // A quote toggles the text state and is itself kept, so Print( "a b" ) becomes Print("a b").
    // There is no escape character: the next quote ends the text.
    std::string compact;
    bool inText = false;
    for (char c : text) {
        if (c == '"') inText = !inText;
        if (!inText && (c == ' ' || c == '\t')) continue;
        compact += c;
    }
    return compact;
}

// Works on the compacted text and decides from the end of its own output whether an operator is
// binary. For a*-b the star follows a name and gets blanks; the minus then follows a blank and
// stays on its operand, which gives a * -b.
std::string Shown(std::string_view text) {
    std::string compact = Compact(text);
    std::string out;
    bool inText = false;
    for (size_t i = 0; i < compact.size(); ++i) {
        char c = compact[i];
        if (c == '"') inText = !inText;
        // Quoted text, both quotes included, is copied as it stands, so operators and commas in a
        // message get no blanks.
        if (inText || c == '"') {
            out += c;
            continue;
        }
        bool binary = !out.empty() && EndsOperand(out.back());
        const char* pair = nullptr;
        // Two-character operators have to be recognised before the single ones, or a<=b would be
        // shown as a < =b.
        for (const char* p : kShownPairs)
            if (i + 1 < compact.size() && compact[i] == p[0] && compact[i + 1] == p[1]) pair = p;
        if (i + 1 < compact.size() && (c == '+' || c == '-') && compact[i + 1] == c) {
            out += compact.substr(i, 2); // x++ and x-- stay as they are
            ++i;
        } else if (pair) {
            out += std::string(" ") + pair + " ";
            ++i;
        } else if (c == ',') {
            out += ", ";
        } else if (std::strchr("-+*/^<>=", c) && binary) {
            out += std::string(" ") + c + " ";
        } else {
            out += c;
        }
    }
    return out;
}

// Long generated statements are shown by their start.
std::string Shortened(std::string s, size_t limit = 120) {
    // The limit counts bytes, and the three dots come on top of it, so the result can be limit + 3
    // bytes long.
    if (s.size() > limit) s = s.substr(0, limit) + "...";
    return s;
}

// A name that a vector literal can look up whole: no operator, no part suffix, no index.
bool IsPlainName(std::string_view s) {
    // The dot is among the refused characters, so v.x is not plain although IsNameChar accepts its
    // dot. An empty text and one that begins with a digit are refused too.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (std::strchr("!()*+,-/<=>[]^|&.~\"", c)) return false;
    return true;
}

// A number in plain decimal notation (no exponent), as short as it stays exact.
std::string PlainDecimal(double d) {
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // double, so 1e-3 gives 0.001. The largest doubles need 309 digits and the smallest some 330
    // characters, which fits the buffer; an error gives an empty string.
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// ---- What the rules look at ---------------------------------------------------------------------

struct Statement {
    std::string text; // compacted, without its ";"
    int line;
};

// The order field is compared with the statement index stored in known, which tells whether an
// assignment was compiled before this header. The map belongs to CheckRunner, which sets the
// pointer once compiling is over; until then it is null.
struct Header {
    std::string text; // compacted, up to its "{"
    int line;
    size_t order = 0; // statements compiled before it
    // Names assigned once in the whole script, by a statement name=number: the number and the
    // position of that statement. Such a name certainly holds the number after that statement.
    const std::unordered_map<std::string, std::pair<double, size_t>>* known = nullptr;
};

// Made afresh for each row of the rule table, so a rule function reports under the right id
// without knowing it. The list is the caller's and is only referred to here.
struct Sink {
    std::vector<CheckWarning>& out;
    const char* rule;
    void warn(int line, std::string text) const { out.push_back({line, rule, std::move(text)}); }
};

// A statement taken apart as the translator takes it.
struct Tree {
    // Nodes hold offsets into this string, so it must be declared before them: members are
    // initialised in declaration order. The views that text and token return point into it as well
    // and must not outlive the Tree.
    std::string spaced;
    std::vector<SplitNode> nodes;
    std::vector<int> left, right; // child node of each side, -1 when none

    // The split nodes know only their parent, so the constructor turns these links round into
    // child indexes. The rules can then walk down from an operator to its operands; a node without
    // a parent is the root and is nobody's child.
    explicit Tree(std::string_view statement) : spaced(SpaceOperators(statement)), nodes(SplitTree(spaced)) {
        left.assign(nodes.size(), -1);
        right.assign(nodes.size(), -1);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const SplitNode& n = nodes[i];
            if (n.parent < 0) continue;
            if (n.side == SplitNode::Left) left[n.parent] = static_cast<int>(i);
            if (n.side == SplitNode::Right) right[n.parent] = static_cast<int>(i);
        }
    }
    std::string_view text(size_t begin, size_t end) const {
        return std::string_view(spaced).substr(begin, end - begin);
    }
    std::string_view text(const SplitNode& n) const { return text(n.begin, n.end); }
    // The token is two characters wide for every operator, so a single one is compared together
    // with the blank after it: "- " is a minus, while "*=" fills both places.
    std::string_view token(const SplitNode& n) const { return text(n.at, n.at + 2); }
    // A split between two operands: not at the start of its text.
    bool binarySplit(const SplitNode& n) const { return n.split() && n.at != n.begin; }
};

// ---- Statement rules ----------------------------------------------------------------------------

// "-" and "/" bind more loosely than "+" and "*", and equal ranks group to the right, so a chain
// after "-" or "/" is computed as one right operand.
// A split of a sign directly after another operator (2 * -x): the operator before it is left
// with no right operand.
bool SignAfterOperator(const Tree& t, int n) {
    // For 2*-x the minus is the looser operator, so it splits first and leaves "2*" as its left
    // side. That side splits at the star, and nothing follows the star there: this is the sign of
    // a misplaced sign.
    if (n < 0 || !t.binarySplit(t.nodes[n])) return false;
    std::string_view op = t.token(t.nodes[n]);
    if (op != "- " && op != "+ ") return false;
    int m = t.left[n];
    if (m < 0) return false;
    const SplitNode& mn = t.nodes[m];
    // The operator and its blank are the last two characters of the left side, so its right
    // operand is empty. The blank test limits this to one-character operators, which leaves out
    // pairs such as "==".
    return t.binarySplit(mn) && mn.at + 2 == mn.end && t.token(mn)[1] == ' ';
}

// Compares an operator with the one at the top of its right operand. In 10-3-2 the first minus has
// 3-2 on its right, so the run computes 10-(3-2) = 9 where a reader expects 5; 12/2*3 likewise
// gives 12/(2*3) = 2. A right side such as b*c after a minus is ordinary precedence and does not
// count. Signs after operators are left to their own rule.
bool RegroupsRight(const Tree& t, int n) {
    if (n < 0 || !t.binarySplit(t.nodes[n]) || SignAfterOperator(t, n)) return false;
    int r = t.right[n];
    if (r < 0 || !t.binarySplit(t.nodes[r])) return false;
    std::string_view op = t.token(t.nodes[n]), next = t.token(t.nodes[r]);
    if (op == "- ") return next == "- " || next == "+ ";
    if (op == "/ ") return next == "/ " || next == "* ";
    return false;
}

void RightGrouping(const Statement& s, const Sink& sink) {
    Tree t(s.text);
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        int n = static_cast<int>(i);
        if (!RegroupsRight(t, n)) continue;
        // One warning per chain, at its outermost operator.
        const SplitNode& node = t.nodes[n];
        // A node that is the right operand of another regrouping operator is already covered by
        // the warning for that one. In a-b-c-d only the first minus reports.
        if (node.side == SplitNode::Right && RegroupsRight(t, node.parent)) continue;
        std::string reading;
        size_t closers = 0;
        int x = n;
        // Walks down the right operands, opening one parenthesis for each regrouping operator. For
        // a-b-c-d it writes "a - (", then "b - (", and the loop ends at c-d, which is appended
        // with both closers: a - (b - (c - d)).
        while (RegroupsRight(t, x)) {
            const SplitNode& xn = t.nodes[x];
            reading += Shown(t.text(xn.begin, xn.at)) + " " + std::string(1, t.token(xn)[0]) + " (";
            ++closers;
            x = t.right[x];
        }
        reading += Shown(t.text(t.nodes[x])) + std::string(closers, ')');
        std::string whole = Shown(t.text(node));
        // When the statement and its reading together pass 200 characters, the full reading would
        // be hard to follow, so the start of the statement and a general example are shown
        // instead.
        if (whole.size() + reading.size() > 200) {
            sink.warn(s.line, Shortened(whole, 60) + ": '" + std::string(1, t.token(node)[0]) +
                                  "' groups to the right here (a - b - c is computed as a - (b - c))");
        } else {
            sink.warn(s.line, whole + " is computed as " + reading);
        }
    }
}

// Scans the raw text instead of the tree, because splitting takes the number apart at its sign.
// For x=1e-3 it finds the digits 1, then e, a sign and a digit, and reports that 1e-3 is read as
// 1e - 3, with 0.001 as the spelling to use.
void SignedExponent(const Statement& s, const Sink& sink) {
    const std::string& t = s.text;
    bool inText = false;
    int brackets = 0; // inside a vector literal or an index the number is read whole
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') inText = !inText;
        if (inText) continue;
        if (c == '[') ++brackets;
        if (c == ']') --brackets;
        // A digit starts a number only when no name character stands before it. In x2e-3 the 2
        // belongs to the name x2e, and the minus is a real subtraction, so no warning is due.
        if (brackets > 0 || !std::isdigit(static_cast<unsigned char>(c)) || (i > 0 && IsNameChar(t[i - 1])))
            continue;
        size_t j = i;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
        if (j < t.size() && t[j] == '.')
            for (++j; j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]));) ++j;
        size_t e = j;
        if (e + 2 < t.size() && (t[e] == 'e' || t[e] == 'E') && (t[e + 1] == '-' || t[e + 1] == '+') &&
            std::isdigit(static_cast<unsigned char>(t[e + 2]))) {
            size_t k = e + 2;
            while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
            std::string number = t.substr(i, k - i);
            std::string mantissa = t.substr(i, e + 1 - i), exponent = t.substr(e + 2, k - e - 2);
            // A plus can simply be dropped, so 2e+3 becomes 2e3. A negative exponent has no
            // spelling without a sign, so the value is written out in decimals.
            std::string instead =
                t[e + 1] == '+' ? mantissa + exponent : PlainDecimal(std::strtod(number.c_str(), nullptr));
            sink.warn(s.line, number + " is read as " + mantissa + " " + t[e + 1] + " " + exponent +
                                  " (write " + instead + ")");
            // The loop adds one, so the scan resumes right after the exponent and its digits are
            // not taken for a new number.
            i = k - 1;
        } else {
            i = j - 1;
            while (i + 1 < t.size() && IsNameChar(t[i + 1])) ++i; // the rest of this word
        }
    }
}

// The first operand of a text: a name, number or call, or a parenthesised part.
std::string_view FirstOperand(std::string_view s) {
    // Stops at the first operator or comma outside brackets and quotes: f(x+1)*2 gives f(x+1), and
    // x+1 gives x. Without such a character the whole text is the operand, and a text that starts
    // with an operator gives an empty one.
    size_t i = 0;
    int level = 0;
    bool inText = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') inText = !inText;
        if (inText) continue;
        if (c == '(' || c == '[')
            ++level;
        else if (c == ')' || c == ']')
            --level;
        else if (level == 0 && std::strchr("-+*/^<>=!&|,", c))
            break;
    }
    return s.substr(0, i);
}

// Rebuilds the expression with the sign bound to its first operand. For 2*-x+1 the split at the
// minus gives before = 2*, after = x+1, operand = x and rest = +1, so the advice is 2 * (-x) + 1.
// The sign must not take in the rest, or the value would change.
void SignsAfterOperators(const Statement& s, const Sink& sink) {
    Tree t(s.text);
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const SplitNode& p = t.nodes[i];
        if (!SignAfterOperator(t, static_cast<int>(i))) continue;
        std::string before = Compact(t.text(p.begin, p.at)), after = Compact(t.text(p.at + 2, p.end));
        std::string operand(FirstOperand(after));
        std::string rest = after.substr(operand.size());
        char sign = t.token(p)[0];
        std::string whole = Shortened(Shown(t.text(p)));
        // A plus changes nothing, so the advice leaves it out: 2*+x becomes 2 * x. A minus has to
        // be kept and needs the parentheses.
        if (sign == '-')
            sink.warn(s.line, whole + ": negation here fails at run time (write " +
                                  Shortened(Shown(before + "(-" + operand + ")" + rest)) + ")");
        else
            sink.warn(s.line, whole + ": a sign after an operator fails at run time (write " +
                                  Shortened(Shown(before + operand + rest)) + ")");
    }
}

// These operators bind tightest, so with another operator beside them they end up below it in the
// tree. In x*=a+b the plus is the root and x*=a is its left side, hence the advice x *= (a + b).
// In x*=2 the operator is the root itself, has no parent and is left alone.
void CompoundRank(const Statement& s, const Sink& sink) {
    Tree t(s.text);
    for (const SplitNode& n : t.nodes) {
        if (!n.split() || n.parent < 0) continue;
        std::string_view op = t.token(n);
        if (op != "*=" && op != "/=") continue;
        std::string whole = Shortened(Shown(t.spaced));
        std::string name = Shown(t.text(n.begin, n.at));
        // Takes everything from the operator to the end of the statement, not just the node's own
        // right side, since the whole of it is meant to be the right operand.
        std::string rest = Shown(std::string_view(t.spaced).substr(n.at + 2));
        sink.warn(s.line, whole + ": " + std::string(op) +
                              " binds tighter than every other operator and this fails at run time (write " +
                              Shortened(name + " " + std::string(op) + " (" + rest + ")") + ")");
        // One warning per statement is enough, as the advice already covers the rest of it.
        return;
    }
}

// The arguments each built-in takes, as its help text names them. Trailing arguments that scripts
// commonly leave out, and whose absence the built-in's documentation gives a meaning, lower the minimum
// (AddMaterial's colour, Reset's keep-view flag, FileOpen's mode). max -1: any number more.
struct Signature {
    const char* name;
    int min, max;
};

// This table is separate from the registry that FindBuiltin searches. A call whose name has no row
// here gets no argument check, so a new built-in, or one whose arguments change, needs its row
// brought up to date. The order of the rows does not matter.
const Signature kSignatures[] = {
    {"AddMaterial", 4, 7}, // no colour: not drawn; BreakFraction 1 and IsObservation 0
    {"MeshBuild", 0, 0},
    {"MeshSolve", 0, 0},
    {"MeshCheck", 0, 0},
    {"Reset", 0, 1},
    {"ResetMaterials", 0, 0},
    {"SetTransform", 3, 3},
    {"CreateVertex", 1, 2}, // BoundaryID 0 when absent
    {"SetGlobal", 2, 2},
    {"Refresh", 0, 0},
    {"RefreshStructures", 0, 0},
    {"CreateQuad", 10, 10},
    {"CreateChargeQuad", 10, 10},
    {"CreateCylinder", 5, 5},
    {"CreateChargeCylinder", 5, 5},
    {"CreatePatch", 4, 4},
    {"CreateChargePatch", 4, 4},
    {"IncrementShapeCounter", 0, 0},
    {"Array", 1, 1},
    {"Vector", 3, 3},
    {"Mag", 1, 1},
    {"Sin", 1, 1},
    {"Cos", 1, 1},
    {"Tan", 1, 1},
    {"Exp", 1, 1},
    {"Abs", 1, 1},
    {"Ln", 1, 1},
    {"Sqrt", 1, 1},
    {"Rand", 0, 0},
    {"Pi", 0, 0},
    {"D", 2, 2},
    {"Mean", 1, 1},
    {"Stdev", 1, 1},
    {"Max", 1, 1},
    {"Min", 1, 1},
    {"Print", 1, 1},
    {"PrintClear", 0, 0},
    {"Smooth", 2, 2},
    {"GetField", 1, 1},
    {"GetTorque", 2, 2},
    {"GetFieldArray", 4, 4},
    {"GetHardVolume", 0, 0},
    {"GetSoftVolume", 0, 0},
    {"GetLinearFit", 2, 2},
    {"GetPolyFit", 2, 3}, // Degree 3 when absent
    {"FileOpen", 1, 2},   // written to ("w") without WriteOptions
    {"FileClose", 0, 0},
    {"FileWrite", 1, 1},
    {"FileNewLine", 0, 0},
    {"ScriptRun", 1, -1},
    {"ScriptParams", 0, 0},
    {"ScriptGetParam", 0, 0},
    {"ScriptReturn", 0, 1},
    {"GraphicsStart", 0, 0},
    {"GraphicsEnd", 0, 0},
    {"GraphicsGLBegin", 1, 2}, // black without Colour
    {"GraphicsGLEnd", 0, 0},
    {"GraphicsGLVertex", 1, 1},
    {"GraphicsGLVertexArray", 3, 3},
};

const Signature* SignatureOf(std::string_view name) {
    for (const Signature& s : kSignatures)
        if (name == s.name) return &s;
    return nullptr;
}

// The open-ended case has to come first, or ScriptRun would read "1 to -1". The other forms are
// "3" for a fixed count and "1 to 2" for a range.
std::string TakesText(const Signature& s) {
    if (s.max < 0) return Format("at least %d", s.min);
    if (s.min == s.max) return Format("%d", s.min);
    return Format("%d to %d", s.min, s.max);
}

// Narrower than IsNameChar: it takes neither the dot nor bytes above ASCII. ArgumentCounts reads
// the called name with it.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The number of arguments of the call whose "(" is at `open`, and where its ")" is (npos when missing).
int CountArguments(std::string_view t, size_t open, size_t& close) {
    // Counts the commas at the call's own level and adds one, so f(a,g(b,c)) has two arguments.
    // The flag any tells f() with none from f(x) with one, as both have no comma; blanks alone
    // leave it unset. Without a closing parenthesis the result is -1 and close is npos.
    int depth = 0, commas = 0;
    bool inText = false, any = false;
    for (size_t i = open + 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') inText = !inText;
        if (inText) {
            any = true;
            continue;
        }
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ')') {
            close = i;
            return any ? commas + 1 : 0;
        } else if (c == ',' && depth == 0)
            ++commas;
        if (c != ' ' && c != '\t') any = true;
    }
    close = std::string_view::npos;
    return -1;
}

// Every call of a built-in in a text whose argument count is outside the built-in's signature. The run
// takes what it needs from the stack instead, which may be a value of the enclosing statement.
void ArgumentCounts(std::string_view t, int line, const Sink& sink) {
    bool inText = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '"') inText = !inText;
        // A word starts only where no name character stands before it, so in a.Mag(v) the part
        // after the dot is not taken for a call of Mag.
        if (inText || !std::isalpha(static_cast<unsigned char>(t[i])) || (i > 0 && IsNameChar(t[i - 1])))
            continue;
        size_t end = i;
        while (end < t.size() && IsWordChar(t[end])) ++end;
        const std::string_view name = t.substr(i, end - i);
        const Signature* sig = end < t.size() && t[end] == '(' ? SignatureOf(name) : nullptr;
        if (sig) {
            size_t close = 0;
            const int n = CountArguments(t, end, close);
            // The test for n >= 0 also protects the message below, which cuts the call out of the
            // text up to close: that position is meaningful only when the parenthesis was found.
            if (n >= 0 && (n < sig->min || (sig->max >= 0 && n > sig->max)))
                sink.warn(line, Shortened(std::string(t.substr(i, close + 1 - i)), 60) + ": " +
                                    std::string(name) + " takes " + TakesText(*sig) + " argument" +
                                    (sig->min == 1 && sig->max == 1 ? "" : "s") + ", not " +
                                    std::to_string(n) + " (the run takes what it needs from the stack)");
        }
        // Continues right after the name, not after the call, so calls among the arguments are
        // checked in turn: in Vector(1,Sin(2,3),4) the outer call is right and Sin is reported. A
        // word has at least one character, so the scan moves forward.
        i = end - 1;
    }
}

// Conditions and the parts of a for header come as statements too.
void StatementArguments(const Statement& s, const Sink& sink) {
    ArgumentCounts(s.text, s.line, sink);
}

// ---- Header rules -------------------------------------------------------------------------------

void ElseCondition(const Header& h, const Sink& sink) {
    // The text is compacted, so "else if(c)" arrives as elseif(c) and a bare else has exactly four
    // characters.
    std::string_view t = h.text;
    if (!t.starts_with("else") || t.size() == 4) return;
    std::string_view rest = t.substr(4);
    if (rest.starts_with("if("))
        sink.warn(h.line, "else " + Shown(rest) + ": the condition is ignored (write else{ " + Shown(rest) +
                              "{ ... } })");
    else
        sink.warn(h.line, "else " + Shown(rest) + ": the text between else and '{' is ignored");
}

// Whether `cond` is true after `init` runs, when both are simple enough to tell: init assigns a number
// to a name, and cond compares that name with a number or with a name of a known number.
bool TrueAtStart(std::string_view init, std::string_view cond, const Header& h) {
    // False also means that the answer could not be told, and ForRunsOnce then warns; true is
    // returned only when the comparison was really computed. With i=0 and i<n, where n is known to
    // be 10, it compares 0 with 10 and returns true.
    size_t eq = init.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string name(init.substr(0, eq));
    std::string value(init.substr(eq + 1));
    if (!IsPlainName(name) || !IsPlainNumber(value) || value.find_first_of("eE") != std::string::npos)
        return false;
    double v = std::strtod(value.c_str(), nullptr);
    // Gives the value of one side of the condition. The loop name is tried first, so the value
    // from init wins over anything recorded for that name. A known name counts only if its
    // statement was compiled before this header, as otherwise it need not hold the number yet.
    auto operand = [&](const std::string& s, double& out) {
        if (s == name) return out = v, true;
        if (IsPlainNumber(s) && s[0] != '-' && s[0] != '+' && s.find_first_of("eE") == std::string::npos)
            return out = std::strtod(s.c_str(), nullptr), true;
        if (!h.known) return false;
        auto it = h.known->find(s);
        if (it == h.known->end() || it->second.second >= h.order) return false;
        return out = it->second.first, true;
    };
    // The two-character operators must come first: cut at "<", the condition i<=10 would leave =10
    // as its right side and could not be decided.
    static const char* const kOps[] = {"<=", ">=", "==", "!=", "<", ">"};
    for (const char* op : kOps) {
        size_t at = cond.find(op);
        if (at == std::string_view::npos) continue;
        std::string a(cond.substr(0, at)), b(cond.substr(at + std::strlen(op)));
        double x, y;
        // One side has to be the loop name, since init says nothing about a condition between
        // other names. A compound condition such as i<n&&k leaves n&&k as an operand, which has no
        // known value, so the result is false.
        if ((a != name && b != name) || !operand(a, x) || !operand(b, y)) return false;
        std::string o = op;
        if (o == "<=") return x <= y;
        if (o == ">=") return x >= y;
        if (o == "==") return x == y;
        if (o == "!=") return x != y;
        if (o == "<") return x < y;
        return x > y;
    }
    return false;
}

void ForRunsOnce(const Header& h, const Sink& sink) {
    std::string_view t = h.text;
    if (!t.starts_with("for(")) return;
    // The parts as the compiler cuts them: at ";" and ")".
    std::string_view rest = t.substr(4), parts[3];
    // For for(i=0;i<10;i++) the parts are i=0, i<10 and i++. When no cut is left, the remaining
    // text becomes this part and later parts are empty. A condition that contains a call ends at
    // the call's closing parenthesis, so its value counts as unknown.
    for (auto& part : parts) {
        size_t cut = rest.find_first_of(";)");
        part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    if (TrueAtStart(parts[0], parts[1], h)) return;
    sink.warn(h.line, std::string(t) + ": the body runs once even if the condition is false at the start");
}

// ---- Program rules ------------------------------------------------------------------------------

// The items of a vector literal operand ("[ 1, - h, 0] "), blanks dropped, up to its "]".
std::vector<std::string> LiteralItems(std::string_view operand) {
    // The caller must make sure that the operand starts with a bracket, as the first character is
    // dropped unseen. "[ 1, - h, 0] " gives 1, -h and 0, and "[]" gives one empty item. Without a
    // closing bracket the text collected so far is the last item.
    std::vector<std::string> items;
    std::string item;
    for (char c : operand.substr(1)) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',' || c == ']') {
            items.push_back(item);
            item.clear();
            if (c == ']') return items;
        } else {
            item += c;
        }
    }
    items.push_back(item);
    return items;
}

bool IsLiteral(const Instruction& ins) {
    return ins.opcode == static_cast<std::uint8_t>(OpCode::PSH) && !ins.operand.empty() &&
           ins.operand[0] == '[';
}

std::string LiteralShown(const std::vector<std::string>& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
    return s + "]";
}

// Looks at the first three items, because further ones are ignored anyway, and reports the first
// that is neither a number nor a name. In [h, -h, 0] that is -h, and the advice is Vector(h, -h,
// 0), where the item is evaluated as an argument.
void VectorLiteral(const CompiledScript& p, const Sink& sink) {
    for (const Instruction& ins : p.instructions) {
        if (!IsLiteral(ins)) continue;
        std::vector<std::string> items = LiteralItems(ins.operand);
        for (size_t i = 0; i < items.size() && i < 3; ++i) {
            if (IsPlainNumber(items[i]) || IsPlainName(items[i])) continue;
            std::string call = "Vector(";
            for (size_t j = 0; j < items.size() && j < 3; ++j) call += (j ? ", " : "") + Shown(items[j]);
            // The first of the two closing parentheses ends the Vector call and the second ends
            // the remark. They are added after the shortening, so they stay even when the
            // arguments are cut.
            sink.warn(ins.line, Shortened(LiteralShown(items)) + ": " + items[i] +
                                    " is not evaluated in a vector literal (use " + Shortened(call) + "))");
            break;
        }
    }
}

void VectorSize(const CompiledScript& p, const Sink& sink) {
    for (const Instruction& ins : p.instructions) {
        if (!IsLiteral(ins)) continue;
        std::vector<std::string> items = LiteralItems(ins.operand);
        if (items.size() < 3)
            sink.warn(ins.line,
                      LiteralShown(items) + ": a vector literal has three items; the missing ones are 0");
        else if (items.size() > 3)
            sink.warn(ins.line,
                      Shortened(LiteralShown(items)) +
                          ": a vector literal has three items; the ones after the third are ignored");
    }
}

// Goes through the instructions in program order and does not follow jumps. An assignment inside a
// branch therefore counts for everything after it, even if that branch may not run, and a read in
// a loop body counts as early even if a later line of the body assigns the name.
void ReadBeforeAssigned(const CompiledScript& p, const Sink& sink) {
    std::unordered_set<std::string> assigned, warned;
    auto read = [&](const std::string& name, int line, const std::string& where) {
        // The insertion into warned must stay the last test: it runs only for a name not yet
        // assigned and limits the reports to one per name.
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || assigned.count(name) ||
            !warned.insert(name).second)
            return;
        sink.warn(line, where + name + " is read before it is ever assigned (it reads as 0)");
    };
    auto readIndex = [&](const Reference& ref, int line) {
        if (ref.hasIndex && IsPlainName(ref.indexText)) read(ref.indexText, line, "");
    };
    for (const Instruction& ins : p.instructions) {
        auto code = static_cast<OpCode>(ins.opcode);
        if (code == OpCode::SET || code == OpCode::VAR) {
            Reference ref = ParseReference(ins.operand, true);
            // The index is looked at before the target is marked as assigned, so a name used as
            // its own index is still reported.
            if (code == OpCode::SET) readIndex(ref, ins.line);
            assigned.insert(ref.name);
        } else if (code == OpCode::PSH && !ins.operand.empty()) {
            char c = ins.operand[0];
            if (c == '"' || std::isdigit(static_cast<unsigned char>(c))) continue;
            if (c == '[') {
                // Names in a literal are looked up when it is pushed, so they count as reads, but
                // only the first three, which are the ones the vector holds.
                std::vector<std::string> items = LiteralItems(ins.operand);
                for (size_t i = 0; i < items.size() && i < 3; ++i)
                    if (IsPlainName(items[i])) read(items[i], ins.line, LiteralShown(items) + ": ");
                continue;
            }
            Reference ref = ParseReference(ins.operand, true);
            readIndex(ref, ins.line);
            if (IsPlainName(ref.name)) read(ref.name, ins.line, "");
        }
    }
}

// The obsolete names the run refuses, with their replacements.
const std::pair<const char*, const char*> kObsoleteNames[] = {
    {"StartBuild", ""}, {"EndBuild", "MeshBuild"}, {"Solve", "MeshSolve"}};

// Asks the same registry as the run, so the built-ins have to be registered before a check, or
// valid calls would be reported too. The obsolete names are tried only after that search fails,
// and each of the other names gets the nearest names of the help as suggestions.
void UnknownBuiltin(const CompiledScript& p, const Sink& sink) {
    for (const Instruction& ins : p.instructions) {
        if (ins.opcode != static_cast<std::uint8_t>(OpCode::CAL) || FindBuiltin(ins.operand)) continue;
        const auto obsolete = std::find_if(std::begin(kObsoleteNames), std::end(kObsoleteNames),
                                           [&](const auto& o) { return ins.operand == o.first; });
        if (obsolete != std::end(kObsoleteNames)) {
            // An empty replacement means there is nothing to use instead, as for StartBuild, and
            // the remark is left out.
            const std::string instead =
                *obsolete->second ? std::string(" (use ") + obsolete->second + ")" : "";
            sink.warn(ins.line, ins.operand + " is obsolete; the run stops there" + instead);
            continue;
        }
        std::string near;
        for (const std::string& n : NearestHelpNames(ins.operand)) near += (near.empty() ? "" : ", ") + n;
        sink.warn(ins.line, ins.operand + " is not a built-in; the run stops there" +
                                (near.empty() ? std::string() : " (did you mean " + near + "?)"));
    }
}

// ---- The table ----------------------------------------------------------------------------------

struct RuleRow {
    // A rule works on one kind of input, so a row fills one of the three functions and leaves the
    // others null; CheckRunner skips the null ones.
    CheckRule rule;
    void (*statement)(const Statement&, const Sink&);
    void (*header)(const Header&, const Sink&);
    void (*program)(const CompiledScript&, const Sink&);
};

// The order here is also the order in which CheckRules lists the rules and in which warnings for
// the same line appear. The id in a row is what its warnings carry.
const RuleRow kRows[] = {
    {{"right-grouping",
      "operators of equal rank group to the right: a - b - c is a - (b - c), a - b + c is a - (b + c)"},
     RightGrouping,
     nullptr,
     nullptr},
    {{"signed-exponent", "a minus or plus sign is always an operator: 1e-3 is 1e - 3"},
     SignedExponent,
     nullptr,
     nullptr},
    {{"else-condition",
      "whatever stands between else and its brace is ignored: else if(c) drops its condition"},
     nullptr,
     ElseCondition,
     nullptr},
    {{"for-runs-once", "a for body runs before its condition is first tested"},
     nullptr,
     ForRunsOnce,
     nullptr},
    {{"vector-literal", "a vector literal holds plain numbers and names: [h, -h, 0] holds 0 for -h"},
     nullptr,
     nullptr,
     VectorLiteral},
    {{"vector-size", "a vector literal has three items: missing ones are 0, further ones are ignored"},
     nullptr,
     nullptr,
     VectorSize},
    {{"sign-after-operator", "a sign directly after another operator fails at run time: a * -b"},
     SignsAfterOperators,
     nullptr,
     nullptr},
    {{"compound-rank", "*= and /= bind tighter than every other operator: x *= a + b fails at run time"},
     CompoundRank,
     nullptr,
     nullptr},
    {{"read-before-assigned", "a name read before any statement assigns it reads as 0"},
     nullptr,
     nullptr,
     ReadBeforeAssigned},
    {{"unknown-builtin", "a call of a name that is no built-in stops the run: MeshBuld()"},
     nullptr,
     nullptr,
     UnknownBuiltin},
    {{"argument-count",
      "a built-in called with fewer arguments than it takes uses other values from the stack"},
     StatementArguments,
     nullptr,
     nullptr},
};

std::vector<CheckRule> MakeRules() {
    std::vector<CheckRule> rules;
    for (const auto& row : kRows) rules.push_back(row.rule);
    return rules;
}

} // namespace

std::span<const CheckRule> CheckRules() {
    // Built on the first call and kept until the program ends, so the returned span stays valid
    // for callers.
    static const std::vector<CheckRule> rules = MakeRules();
    return rules;
}

// Compiles the script without running it, collecting statements and headers through the watch, and
// then applies the table to what was collected. If compiling fails the result is false and the
// warnings list is left as it was.
bool CheckRunner(ScriptRunner& runner, std::vector<CheckWarning>& warnings) {
    std::vector<Statement> statements;
    std::vector<Header> headers;
    CompileWatch watch;
    watch.currentLine = &runner.compileLine;
    // The text is copied, since the view need not stay valid after the callback. The size of this
    // list at the time a header arrives becomes that header's order, so both callbacks must fill
    // the lists during the same compile.
    watch.onStatement = [&](std::string_view s, int line) { statements.push_back({std::string(s), line}); };
    watch.onHeader = [&](std::string_view h, int line) {
        headers.push_back({std::string(h), line, statements.size(), nullptr});
    };
    runner.phase = ScriptPhase::Compiling;
    bool ok = CompileScript(runner.text ? &*runner.text : nullptr, runner.program, runner.reporter(), &watch);
    runner.phase = ScriptPhase::Idle;
    if (!ok) return false;

    // Names assigned once in the whole script, and the number a statement name=number gives them.
    std::unordered_map<std::string, int> sets;
    // Counts the assignments in the compiled program and not in the statement texts, so other
    // forms that compile to a SET count as well. A name with a second assignment cannot be relied
    // on to keep its number.
    for (const Instruction& ins : runner.program.instructions)
        if (ins.opcode == static_cast<std::uint8_t>(OpCode::SET))
            ++sets[ParseReference(ins.operand, true).name];
    std::unordered_map<std::string, std::pair<double, size_t>> known;
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string& t = statements[i].text;
        size_t eq = t.find('=');
        // Exactly one equals sign is wanted, so a==3 is passed over here. Forms such as a<=3 or
        // x+=1 do have just one, but then a< or x+ fails the plain-name test below.
        if (eq == std::string::npos || eq == 0 || t.find('=', eq + 1) != std::string::npos) continue;
        std::string name = t.substr(0, eq), value = t.substr(eq + 1);
        if (IsPlainName(name) && sets[name] == 1 && IsPlainNumber(value) && value[0] != '-' &&
            value[0] != '+' && value.find_first_of("eE") == std::string::npos)
            known.emplace(name, std::make_pair(std::strtod(value.c_str(), nullptr), i));
    }
    // Can be done only now, because whether a name is assigned once is known only after the whole
    // script is compiled. The map is a local that outlives the use of the headers below.
    for (Header& h : headers) h.known = &known;

    warnings.clear();
    for (const auto& row : kRows) {
        Sink sink{warnings, row.rule.id};
        if (row.statement)
            for (const auto& s : statements) row.statement(s, sink);
        if (row.header)
            for (const auto& h : headers) row.header(h, sink);
        if (row.program) row.program(runner.program, sink);
    }
    // Warnings were gathered rule by rule and are now put in line order. The sort has to be stable
    // so that those of one line keep the order of the table.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const CheckWarning& a, const CheckWarning& b) { return a.line < b.line; });
    return true;
}

} // namespace fw
