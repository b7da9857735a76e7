// Compaction, the syntax check, operator spacing, the translator's split order and block expansion.
#include <gtest/gtest.h>

#include "script/compiler.h"
#include "script/translator.h"
#include "script_fixture.h"

namespace fw {
namespace {

// The listing lines joined with "," and without line ends, for compact expectations.
std::string Flat(const std::string& listing) {
    std::string out;
    size_t pos = 0;
    while (pos < listing.size()) {
        // Relies on the listing ending in a line end: pos moves on by the position found here, and
        // a last line without one would give npos.
        size_t end = listing.find('\n', pos);
        if (!out.empty()) out += ",";
        out += listing.substr(pos, end - pos);
        pos = end + 1;
    }
    return out;
}

// Goes straight to the translator, past compaction, the syntax check and block expansion.
// Statements are therefore given without the closing semicolon and may contain blanks.
std::string Translated(const std::string& statement) {
    CompiledScript p;
    p.reset();
    TranslateInto(p, statement);
    return Flat(Listing(p));
}

TEST(Compaction, DropsBlanksLineEndsAndCommentsWithEveryLineEndStyle) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string e = eol;
        // Puts a trailing comment, a comment line, an empty line, a tab and a blank inside quotes
        // into one text; of the blanks, just the quoted one may survive.
        std::string text = "x = 1; // one" + e + "// whole line" + e + e + "  y\t= \"a b\";" + e + "z=2;";
        EXPECT_EQ(CompactScript(text), "x=1;y=\"a b\";z=2;") << "line end " << (e == "\n" ? "LF" : e == "\r" ? "CR" : "CRLF");
    }
    // A line end inside quoted text joins the lines; two slashes in a text cut the line.
    EXPECT_EQ(CompactScript("s=\"a\nb\";"), "s=\"ab\";");
    EXPECT_EQ(CompactScript("s=\"http://x\";\nt=1;"), "s=\"http:t=1;");
}

TEST(SyntaxCheck, ReportsTheFirstFaultInItsOrder) {
    // An empty message means that the statement is accepted. A pair == does not count as an
    // assignment sign, so x=a==b; passes, while the = in != or >= does count and makes a second
    // one beside the assignment. A closing parenthesis must not run straight into an operand or a
    // square bracket, which is why both (a)b and a[Sin(1)] are refused.
    struct Row {
        const char* statement;
        const char* message;
    } rows[] = {
        {"x=1;", ""},
        {"if(a==b);", ""},
        {"28~i;", ""},
        {"}", ""},
        {"a~b~c;", "Syntax error - Invalid number of directives in line ~ 'var~a~b'"},
        {"x=1{", "Syntax error - Missing ';'"},
        {"x=a!=b;", "Syntax error - Too many equality operators '='"},
        {"x=a==b;", ""},
        {"x=(a==b);", ""},
        {"x=a>=b;", "Syntax error - Too many equality operators '='"},
        {"x=y=1;", "Syntax error - Too many equality operators '='"},
        {"s=\"abc;", "Syntax error - Missing ' \" '"},
        {"s=\"a~b\";", "Syntax error - Directive operator now allowed in text blocks '~'"},
        {"x=(a)b;", "Syntax error - Missing ';' or operators"},
        {"x=a[Sin(1)];", "Syntax error - Missing ';' or operators"},
        {"x=(a+(b);", "Syntax error - Missing closing parentheses ')' in line"},
        {"x=a+b);", "Syntax error - Missing opening parentheses '(' in line"},
        {"x=(a)*(b)+(c)^(d);", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(CheckStatementSyntax(row.statement), row.message) << row.statement;
}

TEST(Translator, SpacesOperatorsOutsideText) {
    // Blanks outside quotes and the closing semicolon are dropped, then one blank is put after
    // each single-character operator, comma, parenthesis and bracket. Two-character operators such
    // as == and >= stay without blanks, and quoted text is left alone.
    EXPECT_EQ(SpaceOperators("a=b-1"), "a= b- 1");
    EXPECT_EQ(SpaceOperators("f(x,y)"), "f( x, y) ");
    EXPECT_EQ(SpaceOperators("v=[1,2,3]"), "v= [ 1, 2, 3] ");
    EXPECT_EQ(SpaceOperators("a==b"), "a==b");
    EXPECT_EQ(SpaceOperators("a >= b;"), "a>=b");
    EXPECT_EQ(SpaceOperators("s=\"a+b (c)\""), "s= \"a+b (c)\"");
}

TEST(Translator, EmitsOperandsBeforeOperatorsRightBeforeLeft) {
    // The right operand is pushed first, so the left one lies on top of the stack when the
    // operator runs. In a = b - c - d the first SUB gives c - d and the second b - (c - d): with
    // 5, 2 and 1 that is 4. In x *= a + b the product x * a is stored before ADD, which then finds
    // just b. An index or a vector literal stays inside its operand and yields no instructions.
    // The number before ~ selects the instruction; one without a name is listed in angle brackets.
    struct Row {
        const char* statement;
        const char* listing;
    } rows[] = {
        {"a = b + 1", "PSH 1,PSH b,ADD,SET a,<End>"},
        {"a = b - c - d", "PSH d,PSH c,SUB,PSH b,SUB,SET a,<End>"},
        {"a = -b", "PSH b,NEG,SET a,<End>"},
        {"i++", "PSH i,INC,SET i,<End>"},
        {"x += 2", "PSH 2,PSH x,ADD,SET x,<End>"},
        {"y = Sin(x * 2)", "PSH 2,PSH x,MUL,CAL Sin,SET y,<End>"},
        {"Vector(1, 2, 3)", "PSH 3,PSH 2,PSH 1,CAL Vector,<End>"},
        {"(a==b)", "PSH b,PSH a,CE ,<End>"},
        {"Pi()", "CAL Pi,<End>"},
        {"Print(a,b)", "PSH b,PSH a,CAL Print,<End>"},
        {"(a + b) * c", "PSH c,PSH b,PSH a,ADD,MUL,<End>"},
        {"a = 1, 2", "PSH 2,PSH 1,SET a,<End>"},
        {"x = a || b && c", "PSH c,PSH b,AND,PSH a,OR ,SET x,<End>"},
        {"Print(\"a+b(c)\")", "PSH \"a+b(c)\",CAL Print,<End>"},
        {"x = a[2]", "PSH a[ 2] ,SET x,<End>"},
        {"v = [1,2,3]", "PSH [ 1, 2, 3] ,SET v,<End>"},
        {"x *= a + b", "PSH b,PSH a,PSH x,MUL,SET x,ADD,<End>"},
        {"", "<End>"},
        {"275~x", "LBL x,<End>"},
        {"a~b", "<0> b,<End>"},
        {"50~b", "<50> b,<End>"},
        {"18~", "JMP ,<End>"},
        {"13~x", "DMP,<End>"},
    };
    for (const auto& row : rows) EXPECT_EQ(Translated(row.statement), row.listing) << row.statement;
}

TEST(BlockExpansion, IfElseWhileForListings) {
    // Block labels are built from a running count of the blocks at one depth, the depth and a
    // letter for the role. In the nested case, if(d) is the second block at depth 1 and so gets
    // 001_01A. A while tests at the top and jumps out with JF; a for runs its body and step first
    // and jumps back with JT, so the body runs at least once. The condition of else if leaves no
    // instruction: its body is a plain else.
    struct Row {
        const char* script;
        const char* listing;
    } rows[] = {
        {"if(a==b){x=1;}else{x=2;}",
         "PSH b,PSH a,CE ,JF  000_00A,PSH 1,SET x,JMP 001_00E,LBL 000_00A,PSH 2,SET x,LBL 001_00E,<End>"},
        {"for(i=0;i<3;i++){Print(i);}",
         "PSH 0,SET i,LBL 000_00B,PSH i,CAL Print,PSH i,INC,SET i,PSH 3,PSH i,CL ,JT  000_00B,<End>"},
        {"while(i<3){i++;}", "LBL 000_00C,PSH 3,PSH i,CL ,JF  000_00D,PSH i,INC,SET i,JMP 000_00C,LBL 000_00D,<End>"},
        {"if(a){if(b){}}if(c){if(d){}}",
         "PSH a,JF  000_00A,PSH b,JF  000_01A,LBL 000_01A,LBL 000_00A,"
         "PSH c,JF  001_00A,PSH d,JF  001_01A,LBL 001_01A,LBL 001_00A,<End>"},
        {"{x=1;}", "PSH 1,SET x,<End>"},
        {"", "<End>"},
        {"if(a){}else if(c){x=1;}", "PSH a,JF  000_00A,JMP 001_00E,LBL 000_00A,PSH 1,SET x,LBL 001_00E,<End>"},
    };
    for (const auto& row : rows) {
        testing::ScriptFixture f;
        ASSERT_TRUE(f.compile(row.script)) << row.script;
        EXPECT_EQ(Flat(f.listing()), row.listing) << row.script;
    }
}

TEST(CompileFailures, EachWithOneSyntaxBox) {
    // The box quotes the statement after compaction, so blanks and comments of the source are
    // missing: y = 2 // no end appears as y=2. For an unclosed brace it quotes the header of the
    // block left open, here the while and not the if that was closed inside it.
    struct Row {
        const char* script;
        const char* message;
    } rows[] = {
        // Text after the last ";" is refused with what was left over, not silently.
        {"x=1", "SCRIPT: Error\nSyntax error - Missing ';' at the end of the script\nLine: 'x=1'"},
        {"x=1;\ny = 2 // no end", "SCRIPT: Error\nSyntax error - Missing ';' at the end of the script\nLine: 'y=2'"},
        {"x=1;if(x>0)", "SCRIPT: Error\nSyntax error - Missing ';' at the end of the script\nLine: 'if(x>0)'"},
        {"x=(1;", "SCRIPT: Error\nSyntax error - Missing closing parentheses ')' in line\nLine: 'x=(1;'"},
        {"}", "SCRIPT: Error\nSyntax error - Closing brace '}' without opening brace '{'\nLine: '}'"},
        // An unclosed "{" is refused when compiling, naming the block that stays open.
        {"if(1){x=1;", "SCRIPT: Error\nSyntax error - Opening brace '{' without closing brace '}'\nLine: 'if(1){'"},
        {"while(i<3){i++;if(i>1){x=1;}", "SCRIPT: Error\nSyntax error - Opening brace '{' without closing brace '}'\nLine: 'while(i<3){'"},
        {"{x=1;{y=2;}", "SCRIPT: Error\nSyntax error - Opening brace '{' without closing brace '}'\nLine: '{'"},
    };
    for (const auto& row : rows) {
        testing::ScriptFixture f;
        EXPECT_FALSE(f.compile(row.script)) << row.script;
        auto texts = f.texts();
        // Must come before texts[0], which needs an element, and it also shows that a fault is
        // reported once.
        ASSERT_EQ(texts.size(), 1u) << row.script;
        EXPECT_EQ(texts[0], row.message);
        EXPECT_EQ(f.host.messages()[0].caption, "Fluxwise: SCRIPT Error");
    }
}

TEST(Compiler, SkipsAByteOrderMarkOnlyAtTheStart) {
    testing::ScriptFixture f;
    // A \x escape takes in as many hex digits as follow, so the name after the mark must begin
    // with a letter such as x or y; an a would become part of the last byte.
    ASSERT_TRUE(f.compile("\xEF\xBB\xBFx=1;"));
    EXPECT_EQ(f.listing(), "PSH 1\nSET x\n<End>\n");
    testing::ScriptFixture g; // elsewhere the bytes are part of a name, as before
    ASSERT_TRUE(g.compile("x=1;\xEF\xBB\xBFy=2;"));
    EXPECT_EQ(g.listing(), "PSH 1\nSET x\nPSH 2\nSET \xEF\xBB\xBFy\n<End>\n");
}

TEST(Compiler, EveryInstructionKnowsItsSourceLine) {
    testing::ScriptFixture f;
    // Line 1 a comment, 2 an assignment over two lines, 4 a for header (its step and condition
    // are said to stand there too), 5 the body, 6 the closing brace, 8 the last statement.
    ASSERT_TRUE(f.compile("// start\r\nx =\r\n 1;\n for(i=0;i<2;i++){\r  Print(i);\n}\n\ny=2;\n// end\n"));
    std::vector<std::pair<std::string, int>> got;
    for (const auto& ins : f.runner.program.instructions) got.push_back({ListingLine(ins), ins.line});
    std::vector<std::pair<std::string, int>> want = {
        {"PSH 1\n", 2}, {"SET x\n", 2}, {"PSH 0\n", 4}, {"SET i\n", 4}, {"LBL 000_00B\n", 4},
        {"PSH i\n", 5}, {"CAL Print\n", 5}, {"PSH i\n", 4}, {"INC\n", 4}, {"SET i\n", 4},
        {"PSH 2\n", 4}, {"PSH i\n", 4}, {"CL \n", 4}, {"JT  000_00B\n", 4}, {"PSH 2\n", 8},
        {"SET y\n", 8}, {"<End>\n", 8},
    };
    EXPECT_EQ(got, want);
}

TEST(CompileFailures, NestingLimitIs32Levels) {
    // ok holds exactly 32 nested blocks, the deepest nesting that still compiles.
    std::string ok, deep;
    for (int i = 0; i < 32; ++i) ok += "if(1){";
    ok += "x=1;";
    for (int i = 0; i < 32; ++i) ok += "}";
    testing::ScriptFixture a;
    EXPECT_TRUE(a.compile(ok));
    // Wraps ok in one more block; the loop below runs once and puts the if header before its
    // brace, which makes 33 levels.
    deep = "{" + ok + "}";
    for (int i = 0; i < 1; ++i) deep = "if(1)" + deep;
    testing::ScriptFixture b;
    EXPECT_FALSE(b.compile(deep));
    ASSERT_EQ(b.texts().size(), 1u);
    EXPECT_NE(b.texts()[0].find("nested deeper than 32"), std::string::npos);
}

TEST(CompileFailures, NoTextAtAll) {
    testing::ScriptFixture f;
    // Calls CompileRunner directly, with no text set in the runner. The message has no Line part,
    // as there is no statement to quote.
    EXPECT_FALSE(CompileRunner(f.runner));
    ASSERT_EQ(f.texts().size(), 1u);
    EXPECT_EQ(f.texts()[0], "SCRIPT: Error\nNo script text read in from window or file");
}

TEST(Loader, LabelsFirstDefinitionAndEndPosition) {
    testing::ScriptFixture f;
    // Positions: the first label is 0, PSH 1 and SET x are 1 and 2, the second label is 3 and the
    // end instruction 4.
    ASSERT_TRUE(f.compile("19~L;x=1;19~L;"));
    const auto& list = f.runner.program.instructions;
    EXPECT_EQ(list.back().opcode, 99);
    EXPECT_EQ(list.size(), 5u); // end instruction at position 4
    // The repeated label is no compile error. The table has two entries, and looking up L gives
    // position 0, the first definition, not 3.
    ASSERT_EQ(f.runner.program.labels.size(), 2);
    EXPECT_EQ(f.runner.program.labels.lookup("L")->intValue, 0);
}

} // namespace
} // namespace fw
