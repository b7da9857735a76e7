// Limits for scripts from anywhere: memory a script asks for beyond the limit for one value fails
// with a message and the run stops cleanly, whatever the kernel would have promised; and a harness's
// instruction budget ends a script that would loop forever, nested scripts included.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/memory_limit.h"
#include "host/host.h"
#include "mesh/mesh.h"
#include "script_fixture.h"
#include "session/session.h"

namespace fw {
namespace {

struct SmallLimit {
    explicit SmallLimit(size_t bytes) { SetScriptMemoryLimit(bytes); }
    ~SmallLimit() { SetScriptMemoryLimit(0); }
};

TEST(MemoryLimit, IsAFractionOfTheMachine) {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    size_t memory = static_cast<size_t>(pages) * static_cast<size_t>(page);
    EXPECT_GT(ScriptMemoryLimit(), 0u);
    EXPECT_LE(ScriptMemoryLimit(), memory / 16);
}

TEST(MemoryLimit, RefusesArraysAndTextsBeyondIt) {
    SmallLimit limit(1 << 20); // 1 MiB: 131072 elements
    testing::RunRow rows[] = {
        {"a = Array(131072); Print(a); b = Array(131073); Print(\"not reached\");",
         {"> Array:... <Length 131072>"},
         {testing::Error("Cannot create an array of length 131073"), testing::kTerminated}},
        // A text doubled until it would pass 1 MiB: 2^20 characters are allowed, 2^21 are not.
        {"s = \"x\"; for (i = 0; i < 30; i++) { s = s + s; } Print(\"not reached\");",
         {},
         {testing::Error("Cannot create a text of length 2097152"), testing::kTerminated}},
    };
    for (const auto& row : rows) testing::CheckRun(row);
}

struct SmallBudget {
    explicit SmallBudget(size_t bytes) { SetScriptMemoryBudget(bytes); }
    ~SmallBudget() { SetScriptMemoryBudget(0); }
};

// Values held together may not take the process past the budget, however they are made: arrays,
// copies of an array, copies of a text. Each row keeps up to ten values of 16 MiB in a1 .. a10 under a
// budget of 100 MiB above what the process holds now: a few are made, then the run ends with a refusal
// (the copy in progress may count twice), and without the budget all ten would fit.
TEST(MemoryBudget, RefusesValuesThatTogetherWouldPassIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators keep freed blocks resident (quarantine), so the memory in use is not
    // what the values hold.
    GTEST_SKIP() << "the resident set under a sanitizer includes its quarantine";
#endif
    struct Row {
        const char* setup;
        const char* value;
    };
    const Row rows[] = {
        {"", "Array(2097152)"},
        {"s = Array(2097152);", "s"},
        {"s = \"x\"; for (k = 0; k < 24; k++) { s = s + s; }", "s"},
    };
    for (const Row& row : rows) {
        std::string script = row.setup;
        for (int i = 1; i <= 10; ++i) script += Format(" a%d = %s; Print(%d);", i, row.value, i);
        testing::ScriptFixture f;
        SmallBudget budget(ProcessMemoryInUse() + (size_t(100) << 20));
        ASSERT_TRUE(f.run(script)) << script;
        const size_t made = f.lines().size();
        EXPECT_GE(made, 2u) << script;
        EXPECT_LE(made, 6u) << script;
        const std::vector<std::string> texts = f.texts();
        ASSERT_EQ(texts.size(), 2u) << script;
        EXPECT_TRUE(texts[0] == testing::Error("Cannot create an array of length 2097152") ||
                    texts[0] == testing::Error("Cannot create a text of length 16777216") ||
                    texts[0].find("Not enough memory for") != std::string::npos)
            << texts[0];
        EXPECT_EQ(texts[1], testing::kTerminated);
    }
}

// A charge polygon's corners and sheets count against the budget before any of them is made.
TEST(MemoryBudget, RefusesAChargePatchThatWouldPassIt) {
    const char* script = "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);"
                         "AddMaterial(\"Magnet\", 1, [0,0,0], [0,0,1], [1,0,0]);"
                         "n = 100000; x = Array(n); y = Array(n); z = Array(n);"
                         "for (i = 0; i < n; i++) { x[i] = Cos(i * 0.0001); y[i] = Sin(i * 0.0001); }"
                         "Print(\"corners\"); CreateChargePatch(1, x, y, z); Print(\"not reached\");";
    testing::ScriptFixture f;
    SmallBudget budget(ProcessMemoryInUse() + (size_t(40) << 20));
    ASSERT_TRUE(f.run(script));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (data):corners"});
    EXPECT_EQ(f.texts(),
              (std::vector<std::string>{testing::Error("Cannot create a charge patch of 100000 vertices"),
                                        testing::kTerminated}));
    EXPECT_TRUE(f.session.mesh->chargeSheets.empty());
}

TEST(InstructionLimit, EndsAnEndlessLoopAsStopDoes) {
    testing::ScriptFixture f;
    f.runner.instructionLimit = 1000;
    ASSERT_TRUE(f.run("i = 0; while (1) { i++; } Print(\"never\");"));
    EXPECT_TRUE(f.lines().empty());
    for (const auto& t : f.texts()) EXPECT_EQ(t.find("Execution terminated"), std::string::npos) << t;
    EXPECT_FALSE(f.runner.lastRunTerminated);
    EXPECT_EQ(f.runner.instructionsRun, 1000u);
    // A second run counts from 0 again.
    ASSERT_TRUE(f.run("Print(1);"));
    EXPECT_EQ(f.lines(), std::vector<std::string>{"> (float):1.0000"});
}

} // namespace
} // namespace fw
