// How much memory this process may use: the smallest of physical memory, the memory cgroup's limit (v2
// memory.max or v1 memory.limit_in_bytes of the process's own cgroup) and the address-space rlimit.
#pragma once

#include <cstddef>
#include <string_view>

namespace fw {

// Bytes this process may use at most (read each call; cheap enough for checks before large work).
std::size_t ProcessMemoryLimit();

// Bytes of memory the process holds now: its resident set (0 when it cannot be read).
std::size_t ProcessMemoryInUse();

// Bytes the system could still give without swapping (MemAvailable); SIZE_MAX when it cannot be read.
std::size_t SystemMemoryAvailable();

namespace detail {
// The limit a cgroup file's text states ("max" or a byte count); 0 when it states none.
std::size_t ParseCgroupLimit(std::string_view text);
} // namespace detail

} // namespace fw
