// ProcessMemoryLimit's parts: the cgroup files' texts, the memory in use, physical memory.
#include "common/memory_limit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace fw {
namespace {

TEST(MemoryLimit, CgroupTextsGiveTheirLimitOrNone) {
    struct Row {
        const char* text;
        std::size_t limit;
    };
    const Row rows[] = {
        {"max\n", 0},                 // v2 without a limit
        {"3221225472\n", 3221225472}, // v2 and v1: 3 GiB
        {"9223372036854771712\n", 0}, // v1's "no limit"
        {"", 0},                      // no file
        {"12x\n", 0},                 // not a number
    };
    for (const Row& row : rows) EXPECT_EQ(detail::ParseCgroupLimit(row.text), row.limit) << row.text;
}

TEST(MemoryLimit, IsAtMostPhysicalMemory) {
    const std::size_t physical =
        static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GT(ProcessMemoryLimit(), 0u);
    EXPECT_LE(ProcessMemoryLimit(), physical);
    EXPECT_GT(SystemMemoryAvailable(), 0u);
}

TEST(MemoryInUse, GrowsByTheMemoryTouched) {
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    const std::size_t before = ProcessMemoryInUse();
    ASSERT_GT(before, 0u);
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);
    const std::size_t after = ProcessMemoryInUse();
    EXPECT_GE(after, before + kBytes * 9 / 10);
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps shadow memory for what is touched, several times its size.
    EXPECT_LE(after, before + kBytes * 2);
#endif
    EXPECT_EQ(block[kBytes - 1], 1);
}

} // namespace
} // namespace fw
