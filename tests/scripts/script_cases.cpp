// Runs every script case under tests/scripts through the fluxwise executable.
//
// A case is NAME.txt. Its expectations stand beside it:
//   NAME.out      exact stdout of `fluxwise run`      (or `// expect: LINE` comments in NAME.txt)
//   NAME.err      exact stderr of `fluxwise run`
//   NAME.listing  exact stdout of `fluxwise listing`
//   `// exit: N`  expected exit status of `fluxwise run` (0 unless given)
//   `// args: A`  extra options for `fluxwise run` (for example --strict)
//   `// repeats: N`  the printed values ("> " lines) are N equal copies of one list (a script run N
//                 times in one Session); timing lines may differ and are left to the expect lines
// The case runs with its own folder as the working folder.
//
// Where the mesh decides the digits, an expected line may hold number slots: {V +- T} matches any number
// within T of V, {V +- T%} any number within T per cent of V (blanks before the number are skipped, so a
// column of signed numbers matches one expected line). The rest of such a line, and every line without a
// slot, must match exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    fs::path script;
    std::string name;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.script.string(); }

std::vector<Case> FindCases() {
    std::vector<Case> cases;
    fs::path root = SCRIPT_CASES_DIR;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
        // Files under a "data" folder are helpers (for ScriptRun), not cases.
        if (e.path().parent_path().filename() == "data") continue;
        std::string name = fs::relative(e.path(), root).replace_extension().string();
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum((unsigned char)c); }, '_');
        cases.push_back({e.path(), name});
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return cases;
}

struct Result {
    std::string out, err;
    int status = -1;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result RunFluxwise(const fs::path& dir, const std::string& args) {
    static int counter = 0;
    fs::path tmp = fs::temp_directory_path() /
                   ("fluxwise_case_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::string cmd = "cd " + Quote(dir.string()) + " && " + Quote(FLUXWISE_EXE) + " " + args + " >" +
                      Quote(tmp.string() + ".out") + " 2>" + Quote(tmp.string() + ".err") + " </dev/null";
    int rc = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadFile(tmp.string() + ".out");
    r.err = ReadFile(tmp.string() + ".err");
    fs::remove(tmp.string() + ".out");
    fs::remove(tmp.string() + ".err");
    return r;
}

// Value of a `// KEY: value` comment (first occurrence), or empty.
std::vector<std::string> Directives(const std::string& text, const std::string& key) {
    std::vector<std::string> found;
    std::string marker = "// " + key + ": ";
    std::string bare = "// " + key + ":";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t at = line.find(marker);
        if (at != std::string::npos) {
            found.push_back(line.substr(at + marker.size()));
        } else if (line.size() >= bare.size() && line.compare(line.size() - bare.size(), bare.size(), bare) == 0) {
            found.push_back(""); // `// expect:` alone expects an empty line
        }
        pos = end + 1;
    }
    return found;
}

// A number slot of an expected line.
struct Slot {
    double value = 0, tolerance = 0;
    bool relative = false;
};

// Reads a slot "{V +- T}" or "{V +- T%}" starting at text[at] (a '{'); false when there is none there.
bool ReadSlot(const std::string& text, std::size_t at, Slot& slot, std::size_t& end) {
    const char* begin = text.c_str() + at + 1;
    char* p = nullptr;
    slot.value = std::strtod(begin, &p);
    if (p == begin || std::strncmp(p, " +- ", 4) != 0) return false;
    const char* t = p + 4;
    slot.tolerance = std::strtod(t, &p);
    if (p == t) return false;
    slot.relative = *p == '%';
    if (slot.relative) ++p;
    if (*p != '}') return false;
    end = static_cast<std::size_t>(p - text.c_str()) + 1;
    return true;
}

bool HasSlot(const std::string& text) {
    Slot slot;
    std::size_t end = 0;
    for (std::size_t i = text.find('{'); i != std::string::npos; i = text.find('{', i + 1))
        if (ReadSlot(text, i, slot, end)) return true;
    return false;
}

// Matches one output line against an expected line with slots; why tells the first difference.
bool MatchLine(const std::string& want, const std::string& got, std::string& why) {
    std::size_t w = 0, g = 0;
    while (w < want.size()) {
        Slot slot;
        std::size_t end = 0;
        if (want[w] == '{' && ReadSlot(want, w, slot, end)) {
            const char* begin = got.c_str() + g;
            char* p = nullptr;
            const double x = std::strtod(begin, &p);
            if (p == begin) {
                why = "no number at column " + std::to_string(g + 1);
                return false;
            }
            const double allowed =
                slot.relative ? slot.tolerance / 100 * std::fabs(slot.value) : slot.tolerance;
            if (!(std::fabs(x - slot.value) <= allowed)) {
                why = std::string(begin, static_cast<std::size_t>(p - begin)) + " is not within " +
                      want.substr(w, end - w);
                return false;
            }
            w = end;
            g = static_cast<std::size_t>(p - got.c_str());
            continue;
        }
        if (g >= got.size() || got[g] != want[w]) {
            why = "differs at column " + std::to_string(g + 1);
            return false;
        }
        ++w;
        ++g;
    }
    if (g != got.size()) why = "has more after column " + std::to_string(g);
    return g == got.size();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares stdout with the expected lines, slot by slot where a line has slots.
void ExpectLines(const std::vector<std::string>& expects, const std::string& out) {
    const std::vector<std::string> got = Lines(out);
    EXPECT_EQ(got.size(), expects.size()) << "stdout:\n" << out;
    for (std::size_t i = 0; i < std::min(got.size(), expects.size()); ++i) {
        std::string why;
        EXPECT_TRUE(MatchLine(expects[i], got[i], why))
            << "line " << i + 1 << " " << why << "\n  expected: " << expects[i] << "\n  actual:   " << got[i];
    }
}

TEST(ExpectSlots, MatchNumbersWithinTheirTolerance) {
    std::string why;
    struct Row {
        const char* want;
        const char* got;
        bool match;
    } rows[] = {
        {"> (float):{2.5 +- 0.1}", "> (float):2.5800", true},
        {"> (float):{2.5 +- 0.1}", "> (float):2.6200", false},
        {"B {0.4 +- 5%} T", "B 0.41999 T", true},
        {"B {0.4 +- 5%} T", "B 0.42001 T", false},
        {"B {0.4 +- 5%} T", "B 0.41 mT", false}, // the text after the slot still counts
        {"{-1 +- 2}  {3 +- 0}", "0.5  3", true}, // two slots, one of them exact
        {"a {-1 +- 2}", "a  0.5", true},         // a blank before a number without a sign
        {"{-1 +- 2}", "x", false},               // no number where the slot is
        {"{-1 +- 2}", "0.5 more", false},        // nothing may follow
        {"{not a slot}", "{not a slot}", true},  // braces without the form are plain text
        {"{1 +- 1", "{1 +- 1", true},
        {"{1 +-1}", "1", false},
    };
    for (const Row& r : rows) EXPECT_EQ(MatchLine(r.want, r.got, why), r.match) << r.want << " / " << r.got;
    EXPECT_TRUE(HasSlot("a {1 +- 2%} b"));
    EXPECT_FALSE(HasSlot("a {1 +-} b {x}"));
}

class ScriptCase : public testing::TestWithParam<Case> {};

TEST_P(ScriptCase, MatchesItsExpectations) {
    const Case& c = GetParam();
    std::string text = ReadFile(c.script);
    fs::path base = c.script;
    base.replace_extension();
    fs::path dir = c.script.parent_path();
    std::string file = c.script.filename().string();

    bool checked = false;
    std::vector<std::string> args = Directives(text, "args");
    std::vector<std::string> exits = Directives(text, "exit");
    std::vector<std::string> expects = Directives(text, "expect");
    std::vector<std::string> repeats = Directives(text, "repeats");
    bool hasOut = fs::exists(base.string() + ".out"), hasErr = fs::exists(base.string() + ".err");

    if (hasOut || hasErr || !expects.empty() || !exits.empty()) {
        Result r = RunFluxwise(dir, "run " + (args.empty() ? std::string() : args[0] + " ") + Quote(file));
        int wantExit = exits.empty() ? 0 : std::atoi(exits[0].c_str());
        EXPECT_EQ(r.status, wantExit) << "stderr:\n" << r.err;
        if (hasOut) {
            EXPECT_EQ(r.out, ReadFile(base.string() + ".out"));
        } else if (std::any_of(expects.begin(), expects.end(), HasSlot)) {
            ExpectLines(expects, r.out);
        } else {
            std::string want;
            for (const auto& e : expects) want += e + "\n";
            EXPECT_EQ(r.out, want);
        }
        if (hasErr) {
            EXPECT_EQ(r.err, ReadFile(base.string() + ".err"));
        }
        if (!repeats.empty()) {
            std::vector<std::string> printed;
            for (const std::string& line : Lines(r.out))
                if (line.rfind("> ", 0) == 0) printed.push_back(line);
            const std::size_t n = static_cast<std::size_t>(std::atoi(repeats[0].c_str()));
            ASSERT_GT(n, 0u);
            const std::size_t part = printed.size() / n;
            ASSERT_GT(part, 0u);
            ASSERT_EQ(printed.size(), n * part) << r.out;
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t k = 0; k < part; ++k)
                    EXPECT_EQ(printed[i * part + k], printed[k])
                        << "run " << i + 1 << ", printed line " << k + 1;
        }
        checked = true;
    }
    if (fs::exists(base.string() + ".listing")) {
        Result r = RunFluxwise(dir, "listing " + Quote(file));
        EXPECT_EQ(r.out, ReadFile(base.string() + ".listing")) << "stderr:\n" << r.err;
        checked = true;
    }
    EXPECT_TRUE(checked) << c.script << " has no expectations";
}

// The examples of the language guide. Each ```fluxwise block is run as example.txt and compared with
// the blocks right after it: ```output (stdout of `fluxwise run`), ```stderr (its stderr) and
// ```check (stdout of `fluxwise check`). A block opened as ```fluxwise file=NAME is written as NAME
// for the examples that follow, and not run.
struct Block {
    std::string kind, file, text;
};

std::vector<Block> GuideBlocks(const std::string& guide) {
    std::vector<Block> blocks;
    size_t pos = 0;
    while ((pos = guide.find("\n```", pos)) != std::string::npos) {
        size_t infoEnd = guide.find('\n', pos + 4);
        if (infoEnd == std::string::npos) break;
        std::string info = guide.substr(pos + 4, infoEnd - pos - 4);
        size_t close = guide.find("\n```", infoEnd);
        if (close == std::string::npos) break;
        Block b;
        b.text = guide.substr(infoEnd + 1, close + 1 - (infoEnd + 1));
        b.kind = info.substr(0, info.find(' '));
        if (size_t f = info.find("file="); f != std::string::npos) b.file = info.substr(f + 5);
        blocks.push_back(b);
        pos = close + 4;
    }
    return blocks;
}

TEST(Guide, ExamplesGiveWhatTheGuideShows) {
    fs::path guide = fs::path(SCRIPT_CASES_DIR) / ".." / ".." / "docs" / "language.md";
    std::vector<Block> blocks = GuideBlocks(ReadFile(guide));
    fs::path dir = fs::temp_directory_path() / ("fluxwise_guide_" + std::to_string(getpid()));
    fs::create_directories(dir);
    int examples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.kind != "fluxwise") continue;
        if (!b.file.empty()) {
            std::ofstream(dir / b.file, std::ios::binary) << b.text;
            continue;
        }
        std::ofstream(dir / "example.txt", std::ios::binary) << b.text;
        SCOPED_TRACE(b.text);
        bool compared = false;
        // File blocks right after an example are written before it runs.
        size_t j = i + 1;
        for (; j < blocks.size() && blocks[j].kind == "fluxwise" && !blocks[j].file.empty(); ++j)
            std::ofstream(dir / blocks[j].file, std::ios::binary) << blocks[j].text;
        for (; j < blocks.size() && blocks[j].kind != "fluxwise"; ++j) {
            const Block& e = blocks[j];
            if (e.kind == "output") {
                EXPECT_EQ(RunFluxwise(dir, "run example.txt").out, e.text);
                compared = true;
            } else if (e.kind == "stderr") {
                EXPECT_EQ(RunFluxwise(dir, "run example.txt").err, e.text);
                compared = true;
            } else if (e.kind == "check") {
                EXPECT_EQ(RunFluxwise(dir, "check example.txt").out, e.text);
                compared = true;
            }
        }
        EXPECT_TRUE(compared) << "an example without the output it gives";
        ++examples;
    }
    EXPECT_GT(examples, 0) << guide << " has no examples";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, testing::ValuesIn(FindCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScriptCase);

} // namespace
