// Limits for scripts from anywhere: memory a script asks for beyond the limit for one value fails
// with a message and the run stops cleanly, whatever the kernel would have promised; and a harness's
// instruction budget ends a script that would loop forever, nested scripts included.
#include <gtest/gtest.h>
#include <unistd.h>

#include "script_fixture.h"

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
