// Script compiler: compaction, statement loop, block expander and syntax check.
#include "script/compiler.h"

#include <array>
#include <vector>

#include "script/messages.h"
#include "script/translator.h"

namespace fw {

size_t LineEndLength(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    if (text[i] == '\n') return 1;
    return 0;
}

namespace {

bool CommentAt(std::string_view t, size_t i) { return i + 1 < t.size() && t[i] == '/' && t[i + 1] == '/'; }

size_t SkipToLineEnd(std::string_view t, size_t i) {
    while (i < t.size() && !LineEndLength(t, i)) ++i;
    return i;
}

} // namespace

std::string CompactScript(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    bool inText = false;
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (size_t le = LineEndLength(t, i)) {
            // A line end goes, with every following line end and every following comment line.
            i += le;
            for (;;) {
                if (size_t more = LineEndLength(t, i)) i += more;
                else if (CommentAt(t, i)) i = SkipToLineEnd(t, i);
                else break;
            }
            continue;
        }
        if (CommentAt(t, i)) { // also inside quoted text
            i = SkipToLineEnd(t, i);
            continue;
        }
        if (c == '"') inText = !inText;
        else if (!inText && (c == ' ' || c == '\t')) {
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string CheckStatementSyntax(std::string_view s) {
    if (!s.empty() && s[0] == '}') return std::string();
    bool inText = false, directiveInText = false, operatorFault = false;
    int equals = 0, tildes = 0, balance = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            inText = !inText;
        } else if (inText) {
            if (c == '~') directiveInText = true;
            // A ";" in a text cannot reach here unquoted: the statement was cut at it.
        } else {
            // An assignment counts; the two characters of a "==" comparison do not.
            bool pairedBefore = i > 0 && s[i - 1] == '=';
            bool pairedAfter = i + 1 < s.size() && s[i + 1] == '=';
            if (c == '=' && !pairedBefore && !pairedAfter) ++equals;
            if (c == '~') ++tildes;
            if (c == '(') ++balance;
            if (c == ')') --balance;
        }
        if (!inText && c == ')' && i + 1 < s.size()) {
            static constexpr std::string_view kAllowed = " ;,*/+-=<>!^&|)";
            if (kAllowed.find(s[i + 1]) == std::string_view::npos) operatorFault = true;
        }
    }
    if (tildes >= 2) return "Syntax error - Invalid number of directives in line ~ 'var~a~b'";
    if (s.empty() || s.back() != ';') return "Syntax error - Missing ';'";
    if (equals >= 2) return "Syntax error - Too many equality operators '='";
    if (inText) return "Syntax error - Missing ' \" '";
    if (directiveInText) return "Syntax error - Directive operator now allowed in text blocks '~'";
    if (operatorFault) return "Syntax error - Missing ';' or operators";
    if (balance > 0) return "Syntax error - Missing closing parentheses ')' in line";
    if (balance < 0) return "Syntax error - Missing opening parentheses '(' in line";
    return std::string();
}

namespace {

constexpr int kMaxDepth = 32;

struct BlockRecord {
    std::string opening, closing;
    int depth, number;
};

std::string Label(int number, int depth, char role) {
    return Format("%.3d_%.2d%c;", number, depth, role);
}

class Compiler {
  public:
    Compiler(CompiledScript& program, const Reporter& reporter) : program_(program), reporter_(reporter) {}

    bool run(const std::string& compacted) {
        text_ = compacted;
        size_t pos = 0;
        while (pos < text_.size()) {
            char c = text_[pos];
            if (c == '{') {
                if (depth_ >= kMaxDepth) {
                    ShowSyntaxError(reporter_, "Syntax error - Blocks nested deeper than 32 levels",
                                    lineAt(pos));
                    return false;
                }
                if (const BlockRecord* r = find(depth_, counters_[depth_]))
                    if (!compileText(r->opening)) return false;
                ++depth_;
                ++pos;
            } else if (c == '}') {
                if (depth_ == 0) {
                    ShowSyntaxError(reporter_, "Syntax error - Closing brace '}' without opening brace '{'",
                                    lineAt(pos));
                    return false;
                }
                --depth_;
                if (const BlockRecord* r = find(depth_, counters_[depth_]))
                    if (!compileText(r->closing)) return false;
                ++counters_[depth_];
                ++pos;
            } else if (!expandBlock(pos)) {
                if (!compileStatement(text_, pos)) return false;
            }
        }
        return true;
    }

  private:
    std::string lineAt(size_t pos) const {
        size_t end = text_.find(';', pos);
        return text_.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
    }

    const BlockRecord* find(int depth, int number) const {
        for (const auto& r : records_)
            if (r.depth == depth && r.number == number) return &r;
        return nullptr;
    }

    // One statement from pos to the first ";", "{" or "}" (quotes are not looked at).
    bool compileStatement(const std::string& text, size_t& pos) {
        size_t end = text.find_first_of(";{}", pos);
        if (end == std::string::npos) return false; // text after the last ";": silent failure
        std::string_view statement(text.data() + pos, end - pos + 1);
        pos = text[end] == ';' ? end + 1 : end;
        std::string fault = CheckStatementSyntax(statement);
        if (!fault.empty()) {
            ShowSyntaxError(reporter_, fault, statement);
            return false;
        }
        TranslateInto(program_, statement.substr(0, statement.size() - 1));
        return true;
    }

    bool compileText(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size())
            if (!compileStatement(text, pos)) return false;
        return true;
    }

    // Tries a block header at pos; on success records it and moves pos to the brace that ends it.
    bool expandBlock(size_t& pos) {
        size_t end = text_.find_first_of("{}", pos);
        if (end == std::string::npos) end = text_.size();
        std::string_view header(text_.data() + pos, end - pos);
        int d = depth_, n = counters_[depth_];
        BlockRecord r{std::string(), std::string(), d, n};
        if (header.starts_with("if(")) {
            r.opening = std::string(header.substr(2)) + ";16~" + Label(n, d, 'A');
            if (followedByElse(end)) r.closing = "18~" + Label(n + 1, d, 'E');
            r.closing += "19~" + Label(n, d, 'A');
        } else if (header.starts_with("for(")) {
            std::string_view rest = header.substr(4);
            std::string_view parts[3];
            for (auto& part : parts) {
                size_t cut = rest.find_first_of(";)");
                part = rest.substr(0, cut);
                rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
            }
            r.opening = std::string(parts[0]) + ";19~" + Label(n, d, 'B');
            r.closing = std::string(parts[2]) + ";" + std::string(parts[1]) + ";17~" + Label(n, d, 'B');
        } else if (header.starts_with("while(")) {
            std::string_view condition = header.substr(6);
            condition = condition.substr(0, condition.find(')'));
            r.opening = "19~" + Label(n, d, 'C') + std::string(condition) + ";16~" + Label(n, d, 'D');
            r.closing = "18~" + Label(n, d, 'C') + "19~" + Label(n, d, 'D');
        } else if (header.starts_with("else")) {
            r.closing = "19~" + Label(n, d, 'E');
        } else {
            return false;
        }
        records_.push_back(std::move(r));
        pos = end;
        return true;
    }

    // Whether the "}" matching the "{" at `open` is directly followed by else.
    bool followedByElse(size_t open) const {
        if (open >= text_.size() || text_[open] != '{') return false;
        int count = 0;
        for (size_t j = open; j < text_.size(); ++j) {
            if (text_[j] == '{') ++count;
            else if (text_[j] == '}' && --count == 0) return text_.compare(j + 1, 4, "else") == 0;
        }
        return false;
    }

    CompiledScript& program_;
    const Reporter& reporter_;
    std::string text_;
    std::vector<BlockRecord> records_;
    int depth_ = 0;
    std::array<int, kMaxDepth + 1> counters_{}; // bodies of the deepest blocks stand at depth 32
};

} // namespace

bool CompileScript(const std::string* text, CompiledScript& program, const Reporter& reporter) {
    if (!text) {
        reporter.message("SCRIPT: Error\nNo script text read in from window or file", kScriptErrorCaption,
                         Icon::Warning, Buttons::Ok);
        return false;
    }
    program.reset();
    Compiler compiler(program, reporter);
    if (!compiler.run(CompactScript(*text))) return false;
    LoadProgram(program);
    return true;
}

} // namespace fw
