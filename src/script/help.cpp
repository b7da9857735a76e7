// Help lookup and the word classifier.
#include "script/help.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fw {

namespace {

// Finds built-in names, exactly or by nearness, and sorts them into groups. FindHelp and
// NearestHelpNames scan kHelpTable, while the groups come from two constant lists here, one tying
// names to a group and one giving the titles. ClassifyWord cuts one word out of a text and asks
// FindHelp whether it is a built-in. Nothing is changed by a call, so the functions can be used in
// any order.
struct GroupRow {
    const char* group;
    std::vector<std::string_view> names;
};

// Every help-table name belongs to exactly one group (the help test checks it).
const GroupRow kGroups[] = {
    {"Materials, mesh and options",
     {"AddMaterial", "MeshBuild", "MeshSolve", "MeshCheck", "Reset", "ResetMaterials", "SetGlobal"}},
    {"Structures",
     {"SetTransform", "CreateVertex", "CreateQuad", "CreateChargeQuad", "CreateCylinder", "CreateChargeCylinder",
      "CreatePatch", "CreateChargePatch", "IncrementShapeCounter"}},
    {"Graphics",
     {"Refresh", "RefreshStructures", "GraphicsStart", "GraphicsEnd", "GraphicsGLBegin", "GraphicsGLEnd",
      "GraphicsGLVertex", "GraphicsGLVertexArray"}},
    {"Math, vectors and arrays", {"Array", "Vector", "Mag", "Sin", "Cos", "Tan", "Exp", "Abs", "Ln", "Sqrt", "Rand", "Pi"}},
    {"Data analysis", {"D", "Mean", "Stdev", "Max", "Min", "Smooth", "GetLinearFit", "GetPolyFit"}},
    {"Output and files", {"Print", "PrintClear", "FileOpen", "FileClose", "FileWrite", "FileNewLine"}},
    {"Field queries", {"GetField", "GetTorque", "GetFieldArray", "GetHardVolume", "GetSoftVolume"}},
    {"Nested scripts", {"ScriptRun", "ScriptParams", "ScriptGetParam", "ScriptReturn"}},
};

// Repeats the titles of kGroups in the same order and spelling. A group added or renamed there
// must change here too, or HelpGroup would return a title that HelpGroups does not list.
const char* const kGroupNames[] = {"Materials, mesh and options", "Structures", "Graphics",
                                   "Math, vectors and arrays",    "Data analysis", "Output and files",
                                   "Field queries",               "Nested scripts"};

// Levenshtein distance of the lower-case forms.
size_t EditDistance(std::string_view a, std::string_view b) {
    // One row stands in for the whole table: after round i, row[j] is the cost of turning the
    // first i letters of a into the first j of b. "Sim" and "Sin" differ in one letter, giving 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

} // namespace

std::span<const char* const> HelpGroups() { return kGroupNames; }

const char* HelpGroup(std::string_view name) {
    for (const auto& g : kGroups)
        if (std::find(g.names.begin(), g.names.end(), name) != g.names.end()) return g.group;
    return "";
}

std::string HelpSummary(std::string_view text) {
    std::string_view first = text.substr(0, text.find('\n'));
    // Cuts at the first " - " only: "A - b - c" becomes "b - c". A line without one is kept whole.
    if (size_t dash = first.find(" - "); dash != std::string_view::npos) first.remove_prefix(dash + 3);
    while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
    while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
    return std::string(first);
}

std::vector<std::string> NearestHelpNames(std::string_view name) {
    // A slip is a few letters: at most a third of the word, and at least one.
    size_t limit = std::max<size_t>(1, name.size() / 3), best = limit + 1;
    std::vector<std::string> found;
    for (const auto& e : kHelpTable) {
        size_t d = EditDistance(name, e.name);
        if (d > limit || d > best) continue;
        // A closer name throws out the farther ones; equal ones gather in table order. For a
        // five-letter name the limit is 1 and best starts at 2, so the first hit at distance 1
        // lowers best to 1.
        if (d < best) found.clear(), best = d;
        found.emplace_back(e.name);
    }
    return found;
}

const char* FindHelp(std::string_view name) {
    for (const auto& e : kHelpTable)
        if (name == e.name) return e.text;
    return nullptr;
}

WordInfo ClassifyWord(std::string_view text, size_t pos) {
    WordInfo info;
    // Operators do not end a word: "a=Sin(x)" read at 0 yields "a=Sin", which is plain. A position
    // at or past the end gives length 0 and returns before substr could throw.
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
