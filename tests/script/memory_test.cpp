// Memory a script asks for: a request beyond the limit for one value fails with a message and the
// run stops cleanly, whatever the kernel would have promised.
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

} // namespace
} // namespace fw
