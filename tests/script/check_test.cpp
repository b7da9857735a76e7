// fluxwise check: each warning class fires on its case with the reading it states, and stays
// silent on a counter-case that looks alike but means what it says.
#include <gtest/gtest.h>

#include <set>

#include "script/check.h"
#include "script_fixture.h"

namespace fw {
namespace {

// Compiles a script without running it and compares the warnings that CheckRunner collects, each
// with its rule, line and text. This helper puts the text into a fresh fixture's runner and
// returns the list; the optional flag tells a script that compiled without warnings from one that
// did not compile. The table kRows drives the main test, and a second test holds it against
// CheckRules so that no rule goes without a case. The remaining tests look at the order of
// warnings, at what reaches the host, at a script that fails to compile and at a very long
// expression.
std::vector<CheckWarning> Check(const std::string& script, bool* compiled = nullptr) {
    testing::ScriptFixture f;
    f.runner.text = script;
    std::vector<CheckWarning> w;
    bool ok = CheckRunner(f.runner, w);
    if (compiled) *compiled = ok;
    return w;
}

// One case of a rule. Both scripts must compile, and warns must not trip a second rule, because
// the test asks for exactly one warning. That is why the scripts assign their variables first,
// even where the values do not matter.
struct Row {
    const char* rule;
    const char* warns;  // a script with exactly one warning, of this rule
    int line;           // the line it is on
    const char* text;   // its text
    const char* silent; // a script of the same shape without a warning
};

// The expected texts follow how the language really computes. With a=5, b=2, c=1, a - b - c is 5 -
// (2 - 1) = 4, not 2; a + b - c stays silent because its value is the same under either grouping.
// A for body runs before its condition is first tested, so a loop is silent only if its start and
// bound are known constants that make the first test true. The silent scripts also hold
// lookalikes: 1e-3 inside quotes or a vector literal, and a1e-3, which subtracts 3 from the
// variable a1e.
const Row kRows[] = {
    {"right-grouping", "a=5;b=2;c=1;\nr = a - b - c;", 2, "a - b - c is computed as a - (b - c)",
     "a=5;b=2;c=1;\nr = (a - b) - c;\ns = a + b + c;\nt = a * b / c;\nu = a + b - c;"},
    {"right-grouping", "a=5;b=2;c=1;\nr = a - b + c;", 2, "a - b + c is computed as a - (b + c)",
     "a=5;b=2;\nr = a - b;"},
    {"right-grouping", "a=5;b=2;c=1;\nr = a / b * c;\n", 2, "a / b * c is computed as a / (b * c)",
     "a=5;b=2;c=1;\nr = (a / b) * c;"},
    {"right-grouping", "a=5;b=2;c=1;d=1;\nr = a - b - c - d;", 2,
     "a - b - c - d is computed as a - (b - (c - d))", "a=5;b=2;c=1;\nr = a - (b - c);"},
    {"signed-exponent", "x = 1e-3;", 1, "1e-3 is read as 1e - 3 (write 0.001)",
     "x = 0.001;\ny = 1e3;\nz = 2E5;"},
    {"signed-exponent", "x = 2.5E+2;", 1, "2.5E+2 is read as 2.5E + 2 (write 2.5E2)", "x = 2.5E2;"},
    {"signed-exponent", "x = 4 * 1.5e-7;", 1, "1.5e-7 is read as 1.5e - 7 (write 0.00000015)",
     "v = [1e-3, 0, 0];\nPrint(\"1e-3\");\na1e = 2;\nx = a1e-3;"},
    {"else-condition", "a = 1;\nif (a > 1) { Print(1); }\nelse if (a < 0) { Print(2); }", 3,
     "else if(a < 0): the condition is ignored (write else{ if(a < 0){ ... } })",
     "a = 1;\nif (a > 1) { Print(1); } else { Print(2); }"},
    {"for-runs-once", "for (i = 0; i > 5; i++) { Print(i); }", 1,
     "for(i=0;i>5;i++): the body runs once even if the condition is false at the start",
     "n = 3;\nfor (i = 0; i < 3; i++) { Print(i); }\nfor (j = 10; j >= 1; j--) { Print(j); }\nfor (k = 0; k "
     "< n; k++) { Print(k); }"},
    // A bound the check cannot know (computed, or assigned more than once) may be false at the start.
    {"for-runs-once", "n = Sqrt(4);\nfor (i = 0; i < n; i++) { Print(i); }", 2,
     "for(i=0;i<n;i++): the body runs once even if the condition is false at the start",
     "n = 4;\nfor (i = 0; i < n; i++) { Print(i); }"},
    {"for-runs-once", "n = 4;\nn = 0;\nfor (i = 0; i < n; i++) { Print(i); }", 3,
     "for(i=0;i<n;i++): the body runs once even if the condition is false at the start",
     "n = 4;\nm = 0;\nfor (i = 0; i < n; i++) { Print(i); }"},
    {"vector-literal", "h = 1;\nw = [h, -h, 0];", 2,
     "[h, -h, 0]: -h is not evaluated in a vector literal (use Vector(h, -h, 0))",
     "h = 1;\nw = Vector(h, -h, 0);\nu = [h, -1, 0.5];"},
    {"vector-size", "w = [1, 2];", 1, "[1, 2]: a vector literal has three items; the missing ones are 0",
     "w = [1, 2, 3];"},
    {"sign-after-operator", "x = 1;\ny = 2 * -x;", 2,
     "2 * -x: negation here fails at run time (write 2 * (-x))",
     "x = 1;\ny = 2 * (-x);\nz = -x * 2;\nw = 2 - -1;\nPrint(-x);"},
    {"sign-after-operator", "x = 1;\ny = 2 ^ -x + 1;", 2,
     "2 ^ -x + 1: negation here fails at run time (write 2 ^ (-x) + 1)", "x = 1;\ny = 2 ^ (-x) + 1;"},
    {"compound-rank", "x = 2; a = 1; b = 1;\nx *= a + b;", 2,
     "x *= a + b: *= binds tighter than every other operator and this fails at run time (write x *= (a + b))",
     "x = 2; a = 1; b = 1;\nx *= (a + b);\nx += a + b;"},
    {"read-before-assigned", "y = q + 1;", 1, "q is read before it is ever assigned (it reads as 0)",
     "q = 1;\ny = q + 1;\na = Array(3);\na[0] = 2;\nPrint(a[0]);"},
    {"read-before-assigned", "a = Array(2);\nPrint(a[i]);\ni = 1;", 2,
     "i is read before it is ever assigned (it reads as 0)", "a = Array(2);\ni = 1;\nPrint(a[i]);"},
    {"read-before-assigned", "w = [h, 0, 0];", 1,
     "[h, 0, 0]: h is read before it is ever assigned (it reads as 0)", "h = 2;\nw = [h, 0, 0];"},
    // A misspelt or obsolete built-in compiles and stops the run where it is called.
    {"unknown-builtin", "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0]);\nMeshBuld();", 2,
     "MeshBuld is not a built-in; the run stops there (did you mean MeshBuild?)",
     "MeshBuild();\nPrint(\"MeshBuld()\");\nx = Sin(1);"},
    {"unknown-builtin", "x = sin(1);", 1, "sin is not a built-in; the run stops there (did you mean Sin?)",
     "x = Sin(1);"},
    {"unknown-builtin", "x = xyzzy(1);", 1, "xyzzy is not a built-in; the run stops there", "x = Sqrt(1);"},
    {"unknown-builtin", "Solve();", 1, "Solve is obsolete; the run stops there (use MeshSolve)",
     "MeshSolve();"},
    // Counted as written, also inside other calls, texts and conditions; optional trailing arguments and
    // ScriptRun's parameters are accepted.
    {"argument-count", "CreateCylinder(1, 0.01, 0.02, 16);", 1,
     "CreateCylinder(1,0.01,0.02,16): CreateCylinder takes 5 arguments, not 4 (the run takes what it needs "
     "from the stack)",
     "CreateCylinder(1, 0.01, 0.02, 16, 1);\nAddMaterial(\"Air\", 1, [0,0,0], [0,0,0]);\nReset();\nReset(1);"
     "\nScriptRun(\"a.txt\", 1, 2, 3);\nGetPolyFit(Array(2), Array(2));\nPrint(\"Sin(1, 2)\");"},
    {"argument-count", "x = Mag(Vector(1, 2));", 1,
     "Vector(1,2): Vector takes 3 arguments, not 2 (the run takes what it needs from the stack)",
     "x = Mag(Vector(1, Abs(2), [1, 2, 3]));"},
    {"argument-count", "Print(\"a, b\", 2);", 1,
     "Print(\"a, b\",2): Print takes 1 argument, not 2 (the run takes what it needs from the stack)",
     "Print(\"a, b\" + 2);"},
    {"argument-count", "x = 1;\nif (Abs() > x) { x = 2; }", 2,
     "Abs(): Abs takes 1 argument, not 0 (the run takes what it needs from the stack)",
     "x = 1;\nif (Abs(x) > x) { x = 2; }"},
    {"argument-count", "SetGlobal(\"MESH_SIZE\");", 1,
     "SetGlobal(\"MESH_SIZE\"): SetGlobal takes 2 arguments, not 1 (the run takes what it needs from the "
     "stack)",
     "SetGlobal(\"MESH_SIZE\", [1, 1, 1]);"},
};

TEST(Check, EachRuleWarnsOnItsCaseAndNotOnItsCounterCase) {
    for (const Row& row : kRows) {
        bool compiled = false;
        auto w = Check(row.warns, &compiled);
        // Checked before the warnings, so that a row broken by a typing error is reported as such
        // and not as a rule that fails to fire.
        ASSERT_TRUE(compiled) << row.warns;
        // Stops here on a wrong count, since w[0] below needs an element; the first warning, if
        // there is one, is added to the failure text.
        ASSERT_EQ(w.size(), 1u) << row.warns << (w.empty() ? "" : "\nfirst: " + w[0].text);
        EXPECT_EQ(w[0].rule, row.rule) << row.warns;
        EXPECT_EQ(w[0].line, row.line) << row.warns;
        EXPECT_EQ(w[0].text, row.text) << row.warns;
        auto quiet = Check(row.silent, &compiled);
        // Without this a counter-case that does not compile could pass just because its list is
        // empty.
        ASSERT_TRUE(compiled) << row.silent;
        EXPECT_TRUE(quiet.empty()) << row.silent << "\nwarns: " << (quiet.empty() ? "" : quiet[0].text);
    }
}

TEST(Check, EveryRuleHasARowOfCases) {
    // A set, because several rows may belong to one rule.
    std::set<std::string> tested;
    for (const Row& row : kRows) tested.insert(row.rule);
    for (const CheckRule& rule : CheckRules())
        EXPECT_TRUE(tested.count(rule.id)) << rule.id << " has no case";
    // The loop finds rules without a row. Equal sizes then exclude the reverse, a row whose rule
    // name is not in CheckRules, for instance a misspelt one.
    EXPECT_EQ(tested.size(), CheckRules().size());
}

TEST(Check, WarningsComeInLineOrderAndCheckingRunsNothing) {
    auto w = Check("Print(\"x\");\nw = [1, 2];\nif (1) { y = 1e-3; }\n");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].line, 2);
    EXPECT_EQ(w[1].line, 3);
    testing::ScriptFixture f;
    // If the script ran, Print would leave an output line and Solve would stop the run with a
    // message. Both lists staying empty shows that neither happened.
    f.runner.text = "Print(1);\nSolve();";
    // Despite its name the list may be filled: Solve is an obsolete built-in and draws a warning.
    // The test looks at the host instead.
    std::vector<CheckWarning> none;
    EXPECT_TRUE(CheckRunner(f.runner, none));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_TRUE(f.texts().empty());
}

TEST(Check, AScriptThatDoesNotCompileGivesItsBoxAndNoWarnings) {
    testing::ScriptFixture f;
    f.runner.text = "x = 1;\ny = (2;";
    std::vector<CheckWarning> w;
    EXPECT_FALSE(CheckRunner(f.runner, w));
    // The compile failure reaches the user as a single message box, and compileLine names the line
    // of the unclosed parenthesis.
    ASSERT_EQ(f.texts().size(), 1u);
    EXPECT_EQ(f.runner.compileLine, 2);
}

TEST(Check, LongGeneratedChainsGiveOneShortWarning) {
    // Builds x = a0 - a1 - ... - a2999. Grouped from the right, this nests 2999 subtractions,
    // which tries the check on depth as well as on length.
    std::string s = "x = a0";
    // Collects an assignment for each name in the chain; otherwise read-before-assigned would warn
    // too and spoil the count of one.
    std::string assign = "a0=1;";
    for (int i = 1; i < 3000; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'a');
        s += " - ";
        s += name;
        assign += name;
        assign += "=1;";
    }
    auto w = Check(assign + "\n" + s + ";");
    ASSERT_EQ(w.size(), 1u);
    // Written out in full, the chain alone has more than 20000 characters, so the text has to be
    // shortened. The whole chain also gives one warning, not one for each minus.
    EXPECT_LT(w[0].text.size(), 200u);
    EXPECT_EQ(w[0].line, 2);
}

} // namespace
} // namespace fw
