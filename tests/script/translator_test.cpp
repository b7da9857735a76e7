// The translator in use against the plain recursive translator it replaced: the same instructions,
// in the same order, for every text; and statements far longer and deeper than the recursive one
// could take.
#include <gtest/gtest.h>

#include <random>

#include "reference_translator.h"
#include "script/translator.h"
#include "script_fixture.h"

namespace fw {
namespace {

std::string Describe(const std::vector<Instruction>& list) {
    std::string out;
    for (const auto& ins : list)
        out += std::to_string(ins.opcode) + (ins.hasOperand ? "[" + ins.operand + "]" : std::string()) + " ";
    return out;
}

void ExpectSameAsReference(const std::string& statement) {
    std::string spaced = SpaceOperators(statement);
    EXPECT_EQ(Describe(TranslateStatement(statement)), Describe(reference::TranslateSpaced(spaced)))
        << statement;
}

TEST(TranslatorReference, AgreesOnHandWrittenStatements) {
    const char* statements[] = {
        "a=b-c-d",
        "a=-b",
        "i++",
        "x+=2",
        "y=Sin(x*2)",
        "Vector(1,2,3)",
        "(a==b)",
        "Print(a,b)",
        "Pi()",
        "a=1,2",
        "x*=a+b",
        "a*-b",
        "-a*b",
        "v=[1,-h,0]",
        "s=\"a+(b\"+c",
        "f(a)(b)",
        "a[i]=b[j+1]*c.x",
        "28~i",
        "x=a[2]~3",
        "((((1))))",
        "a=b)+((c",
        "a]-b[",
        "x=\"(\"(1)",
        "---",
        "a<=b==c>=d",
        "a||b&&c!=d",
        "f(g(h(1),2),3)",
        "x=(1)(2)",
        "a(b)c(d)",
        "x=1e-3",
        "\"t\"",
        "p(\"a\",b)",
        "a=b=c",
        "(a",
        "a)",
    };
    for (const char* s : statements) ExpectSameAsReference(s);
}

TEST(TranslatorReference, AgreesOnRandomTexts) {
    // Texts of the characters that matter to the split: operators, brackets, quotes, blanks, names.
    const std::string alphabet = "ab1.e()[],,-+*/^=<>!&|\"~ xyfSin(";
    std::mt19937 rng(12345);
    for (int n = 0; n < 20000; ++n) {
        std::uniform_int_distribution<int> length(0, 40), pick(0, static_cast<int>(alphabet.size()) - 1);
        std::string s;
        for (int k = length(rng); k > 0; --k) s += alphabet[static_cast<size_t>(pick(rng))];
        ExpectSameAsReference(s);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(TranslatorReference, AgreesOnLongChainsAndDeepNesting) {
    std::string minus = "x=" + std::string(2001, '-') + "1";
    std::string parens = "x=" + std::string(500, '(') + "1" + std::string(500, ')');
    std::string calls = "x=";
    for (int i = 0; i < 300; ++i) calls += "Abs(";
    calls += "-1" + std::string(300, ')');
    std::string sum = "x=a0";
    for (int i = 1; i < 500; ++i) sum += (i % 3 ? "+a" : "-a") + std::to_string(i);
    for (const auto& s : {minus, parens, calls, sum}) ExpectSameAsReference(s);
}

// Statements of hostile length compile with a stack depth that does not follow their nesting, and
// the programs they give run.
TEST(Translator, TakesStatementsOfHostileLengthAndDepth) {
    struct Row {
        std::string script;
        size_t instructions; // including the end instruction
        std::vector<std::string> lines;
    };
    std::string calls = "x=";
    for (int i = 0; i < 20000; ++i) calls += "Abs(";
    calls += "-2" + std::string(20000, ')') + ";Print(x);";
    std::string sum = "a=1;x=a";
    for (int i = 1; i < 50000; ++i) sum += "+a";
    sum += ";Print(x);";
    std::vector<Row> rows = {
        // 50,000 "--" tokens: each splits off a SET and a DEC with an empty name, then PSH 1.
        {"x=" + std::string(100000, '-') + "1;", 1 + 100000 + 1 + 1, {}},
        {"x=" + std::string(50000, '(') + "1" + std::string(50000, ')') + ";Print(x);",
         5,
         {"> (float):1.0000"}},
        {calls, 1 + 20000 + 2 + 2 + 1, {"> (float):2.0000"}},             // SET, CALs, NEG, PSH; Print; end
        {sum, 2 + (2 * 50000 - 1) + 1 + 2 + 1, {"> (float):50000.0000"}}, // a=1; PSHs, ADDs, SET; Print; end
    };
    for (const auto& row : rows) {
        testing::ScriptFixture f;
        ASSERT_TRUE(f.compile(row.script)) << row.script.substr(0, 40);
        EXPECT_EQ(f.runner.program.instructions.size(), row.instructions) << row.script.substr(0, 40);
        if (row.lines.empty()) continue;
        f.runner.running = true;
        RunProgram(f.runner);
        EXPECT_EQ(f.lines(), row.lines) << row.script.substr(0, 40);
    }
}

} // namespace
} // namespace fw
