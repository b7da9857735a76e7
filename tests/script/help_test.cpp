// The help table and the word classifier of the editor.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/builtin.h"
#include "script/help.h"
#include "session/builtin_table.h"

namespace fw {
namespace {

// The lookup takes the exact, case-sensitive spelling, so "print" finds nothing although "Print"
// does. The key can differ from the name inside the text: "FileOpen" returns a text that speaks of
// OpenFile. Texts are compared character by character, spaces before line breaks included.
TEST(Help, TableNamesAreDistinctAndTextsAsWritten) {
    std::set<std::string> names;
    // insert reports false in second when the name is already in the set, so a duplicate fails
    // here and is named.
    for (const auto& e : kHelpTable) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_STREQ(FindHelp("Print"), " Print - Prints variable to output window\n\n Print([Any variable class])");
    EXPECT_STREQ(FindHelp("FileOpen"), " OpenFile - Opens file for writing \n\n OpenFile(Filename[char], WriteOptions[char])");
    EXPECT_EQ(FindHelp("Solve"), nullptr);
    EXPECT_EQ(FindHelp("print"), nullptr);
}

// Reading starts at pos and does not look back: "MySin(x)" from 2 gives the built-in Sin with
// length 3, while from 0 the word is MySin, plain, length 5. A keyword counts as a whole word, so
// "elsewhere" stays plain. A position on a bracket gives length 0.
TEST(Help, ClassifierReadsWordsUpToTheirEnd) {
    struct Row {
        const char* text;
        size_t pos;
        int wordClass;
        size_t length;
    } rows[] = {
        {"while(i<3)", 0, kKeyword, 5},   {"for (;;)", 0, kKeyword, 3},     {"Print(x);", 0, kBuiltinName, 5},
        {"MySin(x)", 2, kBuiltinName, 3}, {"MySin(x)", 0, kPlain, 5},       {"elsewhere", 0, kPlain, 9},
        {"(x)", 0, kPlain, 0},            {"Solve();", 0, kPlain, 5},       {"Pi\r\nx", 0, kBuiltinName, 2},
        {"x=Sqrt[", 2, kBuiltinName, 4},  {"StartBuild()", 0, kPlain, 10},
    };
    for (const auto& row : rows) {
        WordInfo w = ClassifyWord(row.text, row.pos);
        EXPECT_EQ(w.wordClass, row.wordClass) << row.text << " at " << row.pos;
        EXPECT_EQ(w.length, row.length) << row.text << " at " << row.pos;
        // Keywords are expected to have no help text, just like plain words.
        EXPECT_EQ(w.help != nullptr, row.wordClass == kBuiltinName) << row.text;
    }
}

TEST(Help, EveryHelpEntryThatIsImplementedIsCallable) {
    // Names whose built-ins belong to later subsystems are allowed to be missing for now; the
    // generic ones must all be in the built-in table that the Session fills.
    RegisterSessionBuiltins();
    for (const char* name : {"Array", "Vector", "Mag", "Sin", "Cos", "Tan", "Exp", "Abs", "Ln", "Sqrt", "Rand", "Pi",
                             "Print", "PrintClear", "FileOpen", "FileClose", "FileWrite", "FileNewLine", "ScriptRun",
                             "ScriptParams", "ScriptGetParam", "ScriptReturn", "AddMaterial", "ResetMaterials",
                             "SetGlobal", "Reset"}) {
        EXPECT_NE(FindHelp(name), nullptr) << name;
        // FindBuiltin reads what RegisterSessionBuiltins filled, so the registration has to come
        // before this loop.
        EXPECT_NE(FindBuiltin(name), nullptr) << name;
    }
}

} // namespace
} // namespace fw
