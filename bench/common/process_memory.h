// The benchmarks' memory readings: the resident set of this process and its peak, from /proc.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fw::bench {

// Resident set in kB: "VmRSS:" the current size, "VmHWM:" the peak since the last ResetPeak; -1 when
// /proc cannot be read.
inline long StatusKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    std::fclose(f);
    return kb;
}

// Starts the peak ("VmHWM:") again from the current size.
inline void ResetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

} // namespace fw::bench
