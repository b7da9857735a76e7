// Script compiler: compaction, statement loop, block expander and syntax check.
#include "script/compiler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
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

int LineMap::lineAt(size_t offset) const {
    // The last entry that starts at or before offset.
    auto it = std::upper_bound(entries.begin(), entries.end(), offset,
                               [](size_t o, const Entry& e) { return o < e.offset; });
    return it == entries.begin() ? 1 : std::prev(it)->line;
}

std::string CompactScript(std::string_view t, LineMap* lines) {
    std::string out;
    out.reserve(t.size());
    bool inText = false;
    size_t i = 0;
    int line = 1;
    while (i < t.size()) {
        char c = t[i];
        if (size_t le = LineEndLength(t, i)) {
            // A line end goes, with every following line end and every following comment line.
            i += le;
            ++line;
            for (;;) {
                if (size_t more = LineEndLength(t, i)) i += more, ++line;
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
        if (lines && (lines->entries.empty() || lines->entries.back().line != line))
            lines->entries.push_back({out.size(), line});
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
    int line; // source line of the header: the block's own statements are said to stand there
};

std::string Label(int number, int depth, char role) {
    return Format("%.3d_%.2d%c;", number, depth, role);
}

class Compiler {
  public:
    Compiler(CompiledScript& program, const Reporter& reporter, const CompileWatch* watch)
        : program_(program), reporter_(reporter), watch_(watch) {}

    bool run(std::string_view source) {
        text_ = CompactScript(source, &lines_);
        size_t pos = 0;
        while (pos < text_.size()) {
            char c = text_[pos];
            if (c == '{') {
                if (depth_ >= kMaxDepth)
                    return fail("Syntax error - Blocks nested deeper than 32 levels", lineAt(pos), pos);
                // What an unclosed brace is reported with: its header when one ended here.
                open_.push_back(headerEnd_ == pos ? headerStart_ : pos);
                if (const BlockRecord* r = find(depth_, counters_[depth_]))
                    if (!compileText(r->opening, r->line)) return false;
                ++depth_;
                ++pos;
            } else if (c == '}') {
                if (depth_ == 0)
                    return fail("Syntax error - Closing brace '}' without opening brace '{'", lineAt(pos), pos);
                --depth_;
                open_.pop_back();
                if (const BlockRecord* r = find(depth_, counters_[depth_]))
                    if (!compileText(r->closing, r->line)) return false;
                ++counters_[depth_];
                ++pos;
            } else {
                Expansion e = expandBlock(pos);
                if (e == Expansion::Failed) return false;
                if (e == Expansion::NotAHeader && !compileStatement(pos)) return false;
            }
        }
        if (!open_.empty()) {
            size_t at = open_.back();
            size_t brace = text_.find('{', at);
            return fail("Syntax error - Opening brace '{' without closing brace '}'",
                        text_.substr(at, brace - at + 1), at);
        }
        // The end instruction stands where the text ends.
        program_.instructions.back().line = lines_.lineAt(text_.empty() ? 0 : text_.size() - 1);
        return true;
    }

  private:
    std::string lineAt(size_t pos) const {
        size_t end = text_.find(';', pos);
        return text_.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
    }

    void setLine(int line) {
        if (watch_ && watch_->currentLine) *watch_->currentLine = line;
    }

    bool fail(std::string_view message, std::string_view shown, size_t pos) {
        setLine(lines_.lineAt(pos));
        ShowSyntaxError(reporter_, message, shown);
        return false;
    }

    // The first record of this depth and block number.
    const BlockRecord* find(int depth, int number) const {
        auto it = first_.find(Key(depth, number));
        return it == first_.end() ? nullptr : &records_[it->second];
    }
    static std::uint64_t Key(int depth, int number) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(depth)) << 32) | static_cast<std::uint32_t>(number);
    }

    // One statement of the script text at pos.
    bool compileStatement(size_t& pos) {
        size_t end = text_.find_first_of(";{}", pos);
        if (end == std::string::npos) return leftOver(pos);
        return compileOne(text_, pos, end, lines_.lineAt(pos));
    }

    // Text after the last ";" that is no statement: refused, so that nothing runs half a script.
    bool leftOver(size_t pos) {
        return fail("Syntax error - Missing ';' at the end of the script", std::string_view(text_).substr(pos), pos);
    }

    // The statement text[pos, end] (end is its ";" or a brace).
    bool compileOne(const std::string& text, size_t& pos, size_t end, int line) {
        std::string_view statement(text.data() + pos, end - pos + 1);
        pos = text[end] == ';' ? end + 1 : end;
        setLine(line);
        std::string fault = CheckStatementSyntax(statement);
        if (!fault.empty()) {
            ShowSyntaxError(reporter_, fault, statement);
            return false;
        }
        std::string_view body = statement.substr(0, statement.size() - 1);
        if (watch_ && watch_->onStatement) watch_->onStatement(body, line);
        TranslateInto(program_, body, line);
        return true;
    }

    // A block's opening or closing text: statements that each end with ";".
    bool compileText(const std::string& text, int line) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find_first_of(";{}", pos);
            if (end == std::string::npos) return false; // cannot happen: every block text ends with ";"
            if (!compileOne(text, pos, end, line)) return false;
        }
        return true;
    }

    enum class Expansion { NotAHeader, Header, Failed };

    // Tries a block header at pos; on success records it and moves pos to the brace that ends it.
    Expansion expandBlock(size_t& pos) {
        // Only a text that begins with a keyword can be a header (none of them holds a brace), so
        // the search for the brace that ends it is made for headers alone.
        std::string_view at = std::string_view(text_).substr(pos);
        if (!at.starts_with("if(") && !at.starts_with("for(") && !at.starts_with("while(") && !at.starts_with("else"))
            return Expansion::NotAHeader;
        size_t end = text_.find_first_of("{}", pos);
        if (end == std::string::npos) end = text_.size();
        std::string_view header(text_.data() + pos, end - pos);
        int d = depth_, n = counters_[depth_];
        BlockRecord r{std::string(), std::string(), d, n, lines_.lineAt(pos)};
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
            return Expansion::NotAHeader;
        }
        // A header with no body after it is text after the last ";".
        if (end == text_.size()) {
            leftOver(pos);
            return Expansion::Failed;
        }
        if (watch_ && watch_->onHeader) watch_->onHeader(header, r.line);
        first_.emplace(Key(r.depth, r.number), records_.size()); // keeps an earlier record of the same key
        records_.push_back(std::move(r));
        headerStart_ = pos;
        headerEnd_ = end;
        pos = end;
        return Expansion::Header;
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
    const CompileWatch* watch_;
    std::string text_;
    LineMap lines_;
    std::vector<BlockRecord> records_;
    std::unordered_map<std::uint64_t, size_t> first_; // (depth, number) -> its first record
    std::vector<size_t> open_; // where each "{" still open began (its header, or the brace itself)
    size_t headerStart_ = std::string::npos, headerEnd_ = std::string::npos;
    int depth_ = 0;
    std::array<int, kMaxDepth + 1> counters_{}; // bodies of the deepest blocks stand at depth 32
};

} // namespace

bool CompileScript(const std::string* text, CompiledScript& program, const Reporter& reporter,
                   const CompileWatch* watch) {
    if (!text) {
        reporter.message("SCRIPT: Error\nNo script text read in from window or file", kScriptErrorCaption,
                         Icon::Warning, Buttons::Ok);
        return false;
    }
    program.reset();
    std::string_view source = *text;
    // Editors may save UTF-8 with a byte-order mark; it is no part of the script.
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
    Compiler compiler(program, reporter, watch);
    if (!compiler.run(source)) return false;
    LoadProgram(program);
    return true;
}

} // namespace fw
