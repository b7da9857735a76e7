// The interpreter's instruction effects and messages, run from script text.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace fw {
namespace {

using testing::Error;
using testing::kTerminated;
using testing::Warning;

using Row = testing::RunRow;
// Short name for the shared row checker. A row holds the script text, the output lines it must
// print and the message texts it must raise, in that order; an empty list means that none are
// expected.
constexpr auto Check = testing::CheckRun;

// Operators of one kind group from the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512, a - b + c is 10 - (4 + 3)
// = 3, and a / b * c is 10 / (4 * 3) = 0.8333. The text 1e-5 is split at its minus sign into 1e,
// read as 1, less 5, which gives -4.
TEST(Interpreter, ArithmeticOnEveryTypePair) {
    // 28~a creates an integer, so after a++ the division 1 / 2 stays an integer and gives 0, where
    // 7 / 2 on floats gives 3.5. Integer division by zero gives the largest int instead of
    // stopping the run. In a * -b the minus also takes two operands, so two operators share two
    // values and one of them finds too few on the stack.
    const Row rows[] = {
        {"a = 7; b = 2; c = a / b; Print(c);", {"> (float):3.5000"}, {}},
        {"28~a; a++; c = a / 2; Print(c);", {"> (int):0"}, {}},
        {"x = \"x=\" + 3; Print(x); Print(3 + \"x\"); Print(\"a\" - 3);",
         {"> (data):x=3.00000000", "> (data):3.00000000x", "> (data):a3.00000000"},
         {}},
        {"Print(\"v\" + [1,2,3]);", {"> (data):v[1.0000;2.0000;3.0000]"}, {}},
        {"Print([1,2,3] * 2); Print([1,2,3] - [1,1,1]); Print([1,0,2] && [1,1,0]); Print([1,2,3] ^ 2);",
         {"> (vector):[2.0000;4.0000;6.0000]", "> (vector):[0.0000;1.0000;2.0000]",
          "> (vector):[1.0000;0.0000;0.0000]", "> (vector):[1.0000;2.0000;3.0000]"},
         {}},
        {"Print(2 * [1,2,3]);", {"> (float):2.0000"}, {Warning("Cannot use arithmetic operands with scalar + vector")}},
        {"Print(2 ^ 3 ^ 2); a=10; b=4; c=3; Print(a - b + c); Print(a / b * c); Print(1 && 0 || 1);",
         {"> (float):512.0000", "> (float):3.0000", "> (float):0.8333", "> (float):1.0000"},
         {}},
        {"28~a; a++; b = a / 0; Print(b); c = -b; Print(c);", {"> (int):2147483647", "> (int):-2147483647"}, {}},
        {"Print(1e-5);", {"> (float):-4.0000"}, {}},
        {"a = 2; b = 3; x = a * -b;", {}, {Error("Trying to call arithmetic operands with stack depth less than 2"), kTerminated}},
    };
    for (const auto& row : rows) Check(row);
}

// A vector is compared by its magnitude: [3,4,0] has length 5, which is above 4.9. A for loop runs
// its body once before the first test, so i>5 with i = 0 still prints 0, whereas while tests first
// and skips its body.
TEST(Interpreter, ComparisonsAndJumps) {
    // A comparison with text warns and leaves no result, so the conditional jump after it finds an
    // empty stack and ends the run. In the label row, 28~i is passed twice: i goes from 0 to 1,
    // the jump is taken, and the second pass must keep the 1 so that i++ reaches 2 and the loop
    // ends.
    const Row rows[] = {
        {"Print([3,4,0] > 4.9); Print(2 <= 2); Print(1 != 1);", {"> (int):1", "> (int):1", "> (int):0"}, {}},
        {"if(1 == 1){Print(\"t\");}else{Print(\"f\");} if(0){Print(\"no\");}", {"> (data):t"}, {}},
        {"for(i=0;i>5;i=i+1){Print(i);}", {"> (float):0.0000"}, {}},
        {"i = 5; while(i<3){Print(i);} i = 0; while(i<2){i++;} Print(i);", {"> (float):2.0000"}, {}},
        {"if(\"a\" == 1){}",
         {},
         {Warning("Cannot use comparators with data variables"),
          Error("Trying to call conditional jump with stack depth less than 1"), kTerminated}},
        {"5~;", {}, {Error("Trying to call comparator operands with stack depth less than 2"), kTerminated}},
        {"18~nowhere;", {}, {Error("Cannot find jump label 'nowhere'"), kTerminated}},
        {"19~L; x = 1; 19~L; 28~i; i++; if(i < 2){18~L;} Print(i);", {"> (int):2"}, {}},
    };
    for (const auto& row : rows) Check(row);
}

// Assigning a number to v.y changes that component, assigning a vector to v.y replaces the whole
// of v, and assigning a text to v.z changes nothing and raises no message. A text assigned to a
// float variable turns it into a data variable.
TEST(Interpreter, PushesAndAssignments) {
    // Missing vector components are filled with 0, and a text component or 0x10 counts as 0. An
    // unknown name is created with value 0 once the warning is accepted, so q + 1 gives 1. Names
    // such as inflow and nano must not be read as the numbers inf and nan.
    const Row rows[] = {
        {"v = [1,2,3]; y = v.y; Print(y); v.y = 5; Print(v); v.y = [7,8,9]; Print(v); v.z = \"t\"; Print(v);",
         {"> (float):2.0000", "> (vector):[1.0000;5.0000;3.0000]", "> (vector):[7.0000;8.0000;9.0000]",
          "> (vector):[7.0000;8.0000;9.0000]"},
         {}},
        {"v = [1,2]; Print(v); a = 3; s = \"x\"; w = [a, 2, s]; Print(w); Print([-1,2,-3]);",
         {"> (vector):[1.0000;2.0000;0.0000]", "> (vector):[3.0000;2.0000;0.0000]",
          "> (vector):[-1.0000;2.0000;-3.0000]"},
         {}},
        {"f = 1.5; f = \"\"; Print(f);", {"> (data):"}, {}},
        {"x = q + 1; Print(x);", {"> (float):1.0000"}, {Warning("Cannot find variable 'q', creating new.")}},
        {"26~x;", {}, {Error("Trying to assign from empty stack 'x'"), kTerminated}},
        {"5 = 3;", {}, {Error("Illegal association, lhs cannot start with numeric character '5'"), kTerminated}},
        {"0 = 3;", {}, {Error("Illegal association, lhs cannot start with numeric character '0'"), kTerminated}},
        {"28~i; 28~i; i = 4; Print(i);", {"> (float):4.0000"}, {}},
        {"inflow = 2; nano = 3; Print(inflow + nano); v = [nano, 0x10, 1]; Print(v);",
         {"> (float):5.0000", "> (vector):[3.0000;0.0000;1.0000]"},
         {}},
        {"x = 2; Print(x.y);",
         {"> (float):2.0000"},
         {Warning("Reference to Variable 'x' part 1. Variable is not a array or vector.")}},
    };
    for (const auto& row : rows) Check(row);
}

// A text operand brings a warning and passes through unchanged, so t = -s still assigns "a". An
// empty stack is an error instead and ends the run.
TEST(Interpreter, IncrementNegateAndTheirMessages) {
    const Row rows[] = {
        {"v = [1,2,3]; v++; Print(v); w = -v; Print(w); 28~n; n--; Print(n);",
         {"> (vector):[2.0000;3.0000;4.0000]", "> (vector):[-2.0000;-3.0000;-4.0000]", "> (int):-1"},
         {}},
        {"s = \"a\"; s++; Print(s);", {"> (data):a"}, {Warning("Cannot increment or decrement data variables")}},
        {"s = \"a\"; t = -s; Print(t);", {"> (data):a"}, {Warning("Cannot negate data variables")}},
        {"15~;", {}, {Error("Trying to call incremental operands with stack depth less than 1"), kTerminated}},
        {"21~;", {}, {Error("Trying to call negation operand with stack depth less than 1"), kTerminated}},
    };
    for (const auto& row : rows) Check(row);
}

// Com# is the position of the instruction, counted from 0. An assignment such as x = 2.5 takes
// two, a push and a set, so 13~x stands at 2 and 13~ at 3; the vector assignment fills 4 and 5,
// and 13~v.y stands at 6.
TEST(Interpreter, DebugLinesAndTheEndOfARun) {
    // Comma lists are pushed from the right: for x = 1, 2 the 2 goes first, x takes the 1 on top,
    // and the 2 is left over and reported at the end. 14~ prints its line and the run goes on
    // here, while 3~ ends it before Print.
    const Row rows[] = {
        {"x = 2.5; 13~x; 13~; v = [1,2,3]; 13~v.y; 13~v;",
         {"Debug --> StackDepth:0; Com#:2; Current var is 'x', type:1, Float:2.5000", "Debug --> StackDepth:0; Com#:3;",
          "Debug --> StackDepth:0; Com#:6; Current var is 'v', type:2, Vector:[y: 2.0000;]",
          "Debug --> StackDepth:0; Com#:7; Current var is 'v', type:2, Vector:[1.0000;2.0000;3.0000]"},
         {}},
        {"14~; Print(1);", {"Debug --> * Execution Halted * ", "> (float):1.0000"}, {}},
        {"x = 1, 2;", {}, {"COM: \nTerminating with non-zero stack depth 'Top item (stack depth: 1): Type: 1; Value: 2.0000; '"}}, 
        {"\"a\", 2; 3~; Print(1);",
         {"Debug --> * Execution Terminated * "},
         {"COM: \nTerminating with non-zero stack depth 'Top item (stack depth: 2): Type: 3; '"}},
        {"5; 1~;", {}, {Error("Trying to call arithmetic operands with stack depth less than 2"), kTerminated}},
        {"23~; 23~; Print(1);", {"> (float):1.0000"}, {}},
        {"Solve();", {}, {Error("Solve is an obsolete function, use MeshSolve"), kTerminated}},
        {"StartBuild();", {}, {Error("StartBuild is an obsolete function"), kTerminated}},
        {"EndBuild();", {}, {Error("EndBuild is an obsolete function, use MeshBuild"), kTerminated}},
        {"sin(1);", {}, {Error("Cannot recognise function 'sin'"), kTerminated}},
        {"Print();", {}, {Error("Trying to call 'Print' with less than one operand"), kTerminated}},
    };
    for (const auto& row : rows) Check(row);
}

TEST(Interpreter, AWarningAnsweredNoEndsTheRun) {
    testing::ScriptFixture f;
    // The answer has to be queued before the run, because the warning asks for it while the script
    // executes.
    f.host.queueAnswers({Answer::No});
    ASSERT_TRUE(f.run("x = q + 1; Print(x);"));
    // The run ends at the read of q, so Print is not reached.
    EXPECT_TRUE(f.lines().empty());
    EXPECT_EQ(f.texts(), (std::vector<std::string>{Warning("Cannot find variable 'q', creating new."), kTerminated}));
    EXPECT_TRUE(f.runner.lastRunTerminated);
}

TEST(Interpreter, ARunEmptiesItsVariablesAndStack) {
    testing::ScriptFixture f;
    // The 3 is left on the stack on purpose, so that the checks below show the cleanup of a run
    // that did not end with an empty stack.
    ASSERT_TRUE(f.run("x = 1; y = 2, 3;"));
    EXPECT_EQ(f.runner.variables.size(), 0);
    EXPECT_EQ(f.runner.stack, nullptr);
    EXPECT_TRUE(f.runner.redrawRequested);
    ASSERT_TRUE(f.run("Print(x);"));
    EXPECT_EQ(f.lines().back(), "> (float):0.0000"); // x did not survive the first run
}

} // namespace
} // namespace fw
