// The built-in registry, and the math, vector, array, output and file built-ins through the call frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/builtin.h"
#include "script_fixture.h"

namespace fw {
namespace {

using testing::Error;
using testing::kTerminated;
using testing::Warning;

using Row = testing::RunRow;
// Runs short scripts and compares what they print, report and write to disk with the expected
// text. The table tests hand their rows to Check, with the script first, then the printed lines,
// then the message texts. The file tests drive a ScriptFixture themselves, because they also read
// the written file back, queue answers to warnings or run several scripts on one session. The
// registry test calls the lookup directly, without a script.
constexpr auto Check = testing::CheckRun;

// CAL finds what was registered by its exact name; a second entry of a name already registered does
// not replace the first, so that one subsystem cannot take over another's built-in.
TEST(BuiltinRegistry, FindsRegisteredNamesAndKeepsTheFirstEntry) {
    // RegisterBuiltins and FindBuiltin take no registry object, so these entries are shared by the
    // whole process and nothing here removes them. The made-up names keep them apart from real
    // built-ins, and static storage lets the tables outlive the test.
    static const BuiltinEntry first[] = {{"RegistryTestFirst", [](BuiltinCall&) { return true; }}};
    static const BuiltinEntry second[] = {{"RegistryTestFirst", [](BuiltinCall&) { return false; }},
                                          {"RegistryTestSecond", [](BuiltinCall&) { return false; }}};
    // Null before registration shows that the later hits come from the two tables above.
    EXPECT_EQ(FindBuiltin("RegistryTestFirst"), nullptr);
    RegisterBuiltins(first);
    RegisterBuiltins(second);
    // Comparing the function pointers tells which table won without calling either function.
    EXPECT_EQ(FindBuiltin("RegistryTestFirst"), first[0].fn);
    // A refused duplicate does not stop the rest of its table from being registered.
    EXPECT_EQ(FindBuiltin("RegistryTestSecond"), second[1].fn);
    EXPECT_EQ(FindBuiltin("registrytestfirst"), nullptr); // case matters
    EXPECT_EQ(FindBuiltin("RegistryTest"), nullptr);      // whole names only
}

TEST(MathBuiltins, ResultsAndMessages) {
    // An error message is followed by kTerminated, as the run ends there, so nothing after the
    // faulty call prints. Array cuts its length to a whole number before testing it: 2.9 gives 2
    // elements, while 0.5 becomes 0 and is refused. New elements start at 0, as a[0] shows. The
    // text -nan carries the sign bit of the NaN, which depends on the platform's square root.
    const Row rows[] = {
        {"a = Array(2.9); Print(a); a[1] = 5; Print(a[1]); Print(a[0]);",
         {"> Array:... <Length 2>", "> (float):5.0000", "> (float):0.0000"},
         {}},
        {"a = Array(0.5);", {}, {Error("Cannot create a zero or negative length array"), kTerminated}},
        {"a = Array(0 - 3);", {}, {Error("Cannot create a zero or negative length array"), kTerminated}},
        {"a = Array(\"x\");", {}, {Error("Cannot convert param1 ('Length') in 'Array' to double type"), kTerminated}},
        {"a = Array(10000000000);", {}, {Error("Cannot create an array of length 10000000000"), kTerminated}},
        {"Print(Vector(1, 2, 3)); x = 2; Print(Vector(x * 2, Sqrt(4), -x));",
         {"> (vector):[1.0000;2.0000;3.0000]", "> (vector):[4.0000;2.0000;-2.0000]"},
         {}},
        {"A = Vector(1, 2);", {}, {Error("Trying to call 'Vector' with less than one operand"), kTerminated}},
        {"A = Vector(1, 2, \"z\");", {}, {Error("Cannot convert param3 ('z') in 'Vector' to double type"), kTerminated}},
        {"Print(Mag([3,4,0]));", {"> (float):5.0000"}, {}},
        {"Print(Mag(3));", {}, {Error("Cannot convert param ('V') in 'Mag' to vector type"), kTerminated}},
        {"Print(Sin(0)); Print(Cos(0)); Print(Exp(1)); Print(Abs(0 - 2)); Print(Ln(1)); Print(Tan(0));",
         {"> (float):0.0000", "> (float):1.0000", "> (float):2.7183", "> (float):2.0000", "> (float):0.0000",
          "> (float):0.0000"},
         {}},
        {"Print(Sqrt(0 - 1)); Print(Ln(0)); Print(Pi());", {"> (float):-nan", "> (float):-inf", "> (float):3.1416"}, {}},
        {"28~i; i++; Print(Sin(i));", {}, {Error("Cannot convert param1 in 'Sin' to double type"), kTerminated}},
        {"Print(Sqrt(2 > 1));", {}, {Error("Cannot convert param1 in 'Sqrt' to double type"), kTerminated}},
        {"Sin();", {}, {Error("Trying to call 'Sin' with less than one operand"), kTerminated}},
    };
    for (const auto& row : rows) Check(row);
}

TEST(MathBuiltins, ArraysInComparisonsAndArithmetic) {
    // An array compared with a number counts as its norm: sqrt(3 * 3 + 4 * 4) = 5. In arithmetic
    // it gives a warning and the other operand stays as the result, so 1 + a is 1. Com# is the
    // position in the instruction list: the first statement takes 0 to 2 (PSH, CAL, SET), the
    // second 3 and 4, so the two dumps stand at 5 and 6. An index equal to the length is already
    // out of bounds, but it only warns and the run is not terminated.
    const Row rows[] = {
        {"a = Array(2); a[0] = 3; a[1] = 4; if(a == 5){Print(\"norm\");}", {"> (data):norm"}, {}},
        {"a = Array(2); b = 1 + a; Print(b);", {"> (float):1.0000"}, {Warning("Cannot use arithmetic operands with array")}},
        {"a = Array(3); a[1] = 2; 13~a[1]; 13~a;",
         {"Debug --> StackDepth:0; Com#:5; Current var is 'a', type:4, Array:2.0000 <Length 3> <Offset 1>",
          "Debug --> StackDepth:0; Com#:6; Current var is 'a', type:4, Array:... <Length 3>"},
         {}},
        {"a = Array(5); x = a[5];", {}, {Warning("Array index 5 of 'a' exceeds array bounds.")}},
        {"a = Array(2); b = Array(3); a = b; Print(a);", {"> Array:... <Length 3>"}, {}},
    };
    for (const auto& row : rows) Check(row);
}

// Gives a test its own folder under the system's temporary directory. The test name in the folder
// name keeps tests that run at the same time from sharing files.
struct FileTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("fluxwise_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Removes the folder with whatever the test left in it, so a test need not delete its files.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    // Opens the file separately from the script, so it sees just what the script's stream has
    // already flushed. Binary mode keeps line ends as written, and a file that cannot be opened
    // reads as an empty string.
    static std::string Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(FileTest, WritesEveryTypeInItsFileForm) {
    testing::ScriptFixture f;
    std::string out = path("out.txt");
    // Writing, ending a line or closing without an open file does nothing and gives no message.
    // That covers the first two calls, the second FileClose and the last FileWrite.
    ASSERT_TRUE(f.run("FileWrite(1); FileNewLine(); FileOpen(\"" + out +
                      "\", \"w\"); FileWrite(1.5); FileWrite(\", \"); FileWrite([1,2,3]); FileNewLine(); "
                      "28~i; FileWrite(i); FileWrite(Array(3)); FileClose(); FileClose(); FileWrite(9);"));
    EXPECT_TRUE(f.texts().empty());
    // A number is written with eight decimals, the components of a vector with four. After the
    // line end, i and the array together add just the 0.
    EXPECT_EQ(Read(out), "1.50000000, [1.0000, 2.0000, 3.0000]\n0");
}

TEST_F(FileTest, ResultFileStaysOpenAcrossRunsAndAnotherOpenClosesIt) {
    testing::ScriptFixture f;
    std::string a = path("a.txt"), b = path("b.txt");
    // No FileClose here: the open file belongs to the session, so the next run goes on writing to
    // it.
    ASSERT_TRUE(f.run("FileOpen(\"" + a + "\", \"w\"); FileWrite(\"first\");"));
    ASSERT_TRUE(f.run("FileWrite(\" second\"); FileOpen(\"" + b + "\", \"a\"); FileWrite(\"b\");"));
    EXPECT_EQ(Read(a), "first second"); // flushed by the second FileOpen
    ASSERT_TRUE(f.run("FileClose();"));
    EXPECT_EQ(Read(b), "b");
}

TEST_F(FileTest, ModesAndFailedOpens) {
    {
        testing::ScriptFixture f;
        // run() returns true although the script was stopped: the missing output line, not the
        // return value, shows that Print was not reached.
        ASSERT_TRUE(f.run("FileOpen(\"" + path("x.txt") + "\", \"r\"); Print(1);"));
        ASSERT_EQ(f.host.messages().size(), 2u);
        EXPECT_EQ(f.host.messages()[0].text, "Illegal file writing options");
        EXPECT_EQ(f.host.messages()[0].caption, "COM Error");
        EXPECT_TRUE(f.lines().empty());
    }
    {
        // A missing folder: the warning names the file and the reason; Yes goes on without a file.
        testing::ScriptFixture f;
        std::string bad = path("missing/x.txt");
        ASSERT_TRUE(f.run("FileOpen(\"" + bad + "\", \"w\"); FileWrite(1); Print(1);"));
        EXPECT_EQ(f.texts(), std::vector<std::string>{Warning("Cannot open file '" + bad + "': No such file or directory")});
        EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):1.0000"});
    }
    {
        testing::ScriptFixture f;
        // The answer No to a warning ends the run, so kTerminated follows the warning.
        f.host.queueAnswers({Answer::No});
        ASSERT_TRUE(f.run("FileOpen(\"" + path("y.txt") + "\", \"wz\"); Print(1);"));
        ASSERT_EQ(f.texts().size(), 2u);
        EXPECT_NE(f.texts()[0].find("not a file mode"), std::string::npos);
        EXPECT_EQ(f.texts()[1], kTerminated);
    }
    {
        // Without WriteOptions the file is opened for writing; r+ and rb are accepted.
        testing::ScriptFixture f;
        std::string p = path("z.txt");
        // r+ keeps the content and starts at its beginning, so X replaces the a of abc. Mode w
        // would leave X alone, mode a would give abcX.
        ASSERT_TRUE(f.run("FileOpen(\"" + p + "\"); FileWrite(\"abc\"); FileOpen(\"" + p +
                          "\", \"r+\"); FileWrite(\"X\"); FileOpen(\"" + p + "\", \"rb\"); FileClose();"));
        EXPECT_TRUE(f.texts().empty());
        EXPECT_EQ(Read(p), "Xbc");
    }
    {
        testing::ScriptFixture f;
        // The messages of the three runs collect in one host. Each failed run adds its error and
        // kTerminated, so the errors stand at 0, 2 and 4. The texts say OpenFile and WriteFile
        // although scripts call FileOpen and FileWrite.
        ASSERT_TRUE(f.run("FileOpen(3, \"w\");"));
        EXPECT_EQ(f.texts()[0], Error("Cannot convert param1 ('Filename') in 'OpenFile' to data type"));
        ASSERT_TRUE(f.run("FileOpen(\"a\", 3);"));
        EXPECT_EQ(f.texts()[2], Error("Cannot convert param1 ('WriteOptions') in 'OpenFile' to data type"));
        ASSERT_TRUE(f.run("FileWrite();"));
        EXPECT_EQ(f.texts()[4], Error("Trying to call 'WriteFile' with less than one operand"));
    }
}

TEST_F(FileTest, AFailedWriteWarnsOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testing::ScriptFixture f;
    // /dev/full accepts the open and fails the writes once the buffer is flushed.
    ASSERT_TRUE(f.run("FileOpen(\"/dev/full\", \"w\"); FileWrite(\"x\"); FileClose(); FileWrite(1); Print(1);"));
    // The failed close still gives up the file. The FileWrite after it therefore has nowhere to
    // write and adds no second warning, and Print is reached.
    ASSERT_EQ(f.texts().size(), 1u);
    EXPECT_EQ(f.texts()[0], Warning("Cannot close file '/dev/full': No space left on device"));
    EXPECT_EQ(f.lines().size(), 1u);
}

// Each finished line reaches the file at once (a kill loses none); a write that has not ended its line
// waits for the next line end or flush.
TEST_F(FileTest, EveryLineEndReachesTheFile) {
    testing::ScriptFixture f;
    std::string out = path("lines.txt");
    ASSERT_TRUE(f.run("FileOpen(\"" + out +
                      "\", \"w\"); FileWrite(\"a\"); FileNewLine(); FileWrite(\"b\"); FileNewLine();"));
    // The file has not been closed, so this content got there through the flush at each
    // FileNewLine.
    EXPECT_EQ(Read(out), "a\nb\n"); // still open
    ASSERT_TRUE(f.run("FileWrite(\"c\"); FileClose();"));
    EXPECT_EQ(Read(out), "a\nb\nc");
    EXPECT_FALSE(f.runner.resultFileFailed);
}

// Whatever fails of a result file marks the Session, so that the command line's status can say so: an
// open, a write at a line end, a close, also in a nested script and also when the user goes on.
TEST_F(FileTest, EveryResultFileFailureMarksTheSession) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The braces around the stream below end its life, which flushes and closes the script file
    // before ScriptRun reads it.
    const std::string nested = path("nested.txt");
    { std::ofstream(nested) << "FileOpen(\"/dev/full\", \"w\"); FileWrite(\"x\");"; }
    // The failure comes at the open, at the flush of a line end, at the close, and in a nested
    // script that leaves its file open. In the last case the flag must be set by the time the
    // outer run returns.
    const std::string rows[] = {
        "FileOpen(\"" + path("missing/x.txt") + "\", \"w\");",
        "FileOpen(\"/dev/full\", \"w\"); FileWrite(\"x\"); FileNewLine();",
        "FileOpen(\"/dev/full\", \"w\"); FileWrite(\"x\"); FileClose();",
        "ScriptRun(\"" + nested + "\");",
    };
    for (const std::string& script : rows) {
        // A new fixture for each script, so that a flag set by an earlier row cannot make a later
        // one pass.
        testing::ScriptFixture f;
        ASSERT_TRUE(f.run(script + " Print(1);")) << script;
        EXPECT_TRUE(f.runner.resultFileFailed) << script;
        EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):1.0000"}) << script; // Yes went on
    }
    // The counter-case: a file that is opened, written and closed without trouble leaves the flag
    // clear.
    testing::ScriptFixture fine;
    ASSERT_TRUE(fine.run("FileOpen(\"" + path("ok.txt") + "\", \"w\"); FileWrite(1); FileClose();"));
    EXPECT_FALSE(fine.runner.resultFileFailed);
}

TEST(OutputBuiltins, PrintClearEmptiesTheOutputList) {
    testing::ScriptFixture f;
    ASSERT_TRUE(f.run("Print(1); PrintClear(); Print(\"hello\");"));
    // The host's list for this session holds just what was printed after the clear; the line of
    // Print(1) is gone.
    EXPECT_EQ(f.host.lines(f.session), std::vector<std::string>{"> (data):hello"});
    EXPECT_EQ(f.host.clears(), 1);
}

} // namespace
} // namespace fw
