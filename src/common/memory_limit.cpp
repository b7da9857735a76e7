// ProcessMemoryLimit: physical memory, the process's memory cgroup and RLIMIT_AS.
#include "common/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace fw {

namespace detail {

// Works out how much memory the process may use and how much is in use, from sysconf, getrlimit
// and text files under /proc and /sys/fs/cgroup. ProcessMemoryLimit starts from physical memory
// and lowers it by what CgroupLimit and the address-space limit give; CgroupLimit passes the text
// of each limit file through ParseCgroupLimit. In the cgroup code 0 stands for no limit, and a
// file that cannot be opened arrives as an empty string, which also parses to 0.
std::size_t ParseCgroupLimit(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (text.empty() || text == "max") return 0;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    // cgroup v1 writes a huge page-aligned number for "no limit".
    if (value >= (std::size_t(1) << 60)) return 0;
    return value;
}

} // namespace detail

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The smallest limit of the process's cgroup and its ancestors, as the kernel applies them; 0 for none.
std::size_t CgroupLimit() {
    std::istringstream lines(ReadFile("/proc/self/cgroup"));
    std::size_t limit = 0;
    auto take = [&](std::size_t value) {
        if (value != 0) limit = limit == 0 ? value : std::min(limit, value);
    };
    for (std::string line; std::getline(lines, line);) {
        // "hierarchy-ID:controllers:path"; v2 has the ID 0 and no controllers.
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        // With no colon at all, a + 1 wraps to 0 and the second search fails as well, so such
        // lines end here.
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        const bool v2 = controllers.empty();
        if (!v2 && controllers.find("memory") == std::string::npos) continue;
        const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const char* file = v2 ? "/memory.max" : "/memory.limit_in_bytes";
        // A path /a/b is tried as /a/b, then /a, then the empty root path, because a parent's
        // limit also binds its children; a lone / is tried once.
        for (;;) {
            take(detail::ParseCgroupLimit(ReadFile(root + path + file)));
            if (path.empty() || path == "/") break;
            path.erase(path.find_last_of('/'));
        }
    }
    return limit;
}

} // namespace

std::size_t ProcessMemoryInUse() {
    // statm: total program size, then resident pages.
    std::istringstream in(ReadFile("/proc/self/statm"));
    std::size_t size = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (!(in >> size >> resident) || page <= 0) return 0;
    return resident * static_cast<std::size_t>(page);
}

std::size_t SystemMemoryAvailable() {
    std::istringstream lines(ReadFile("/proc/meminfo"));
    for (std::string line; std::getline(lines, line);) {
        unsigned long long kib = 0;
        // The count is 1 only when the line starts with this label and a number follows, so other
        // lines fall through to the next.
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1)
            return static_cast<std::size_t>(kib) * 1024;
    }
    return SIZE_MAX;
}

std::size_t ProcessMemoryLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    // When sysconf gives no usable numbers, 4 GiB stands in for physical memory, and the limits
    // below can still lower it.
    std::size_t memory =
        pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : (std::size_t(1) << 32);
    if (const std::size_t cgroup = CgroupLimit(); cgroup != 0) memory = std::min(memory, cgroup);
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        memory = std::min<std::size_t>(memory, as.rlim_cur);
    return memory;
}

} // namespace fw
