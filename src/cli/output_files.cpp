// Output files written under a staging name and renamed into place.
#include "cli/output_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace fw {

std::string StagingName(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + base + Format(".fluxwise-%ld", static_cast<long>(getpid()));
}

namespace {

// Removes a file this run did not write (an older one, or a staging file); says so when it was an older
// target. A file that is not there is no failure.
void RemoveIfThere(const std::string& name, bool announce) {
    errno = 0;
    if (std::remove(name.c_str()) == 0) {
        if (announce)
            std::fprintf(stderr, "fluxwise: removed %s, so that it is not taken for this run's\n",
                         name.c_str());
    } else if (errno != ENOENT) {
        std::fprintf(stderr, "fluxwise: cannot remove %s (%s); it is not this run's\n", name.c_str(),
                     std::strerror(errno));
    }
}

} // namespace

bool WriteStaged(const std::string& prefix, const std::vector<std::string>& suffixes,
                 const std::function<bool(const std::string& staging)>& write) {
    const std::string staging = StagingName(prefix);
    bool ok = write && write(staging);
    for (const std::string& suffix : suffixes) {
        const std::string from = staging + suffix, to = prefix + suffix;
        errno = 0;
        if (ok && std::rename(from.c_str(), to.c_str()) != 0) {
            std::fprintf(stderr, "fluxwise: cannot rename %s to %s: %s\n", from.c_str(), to.c_str(),
                         std::strerror(errno));
            ok = false;
        }
    }
    if (ok) return true;
    // Nothing of this run may pass for complete: not a staging file, not an older target, not a target
    // already renamed before a later rename failed.
    for (const std::string& suffix : suffixes) {
        RemoveIfThere(staging + suffix, false);
        RemoveIfThere(prefix + suffix, true);
    }
    return false;
}

} // namespace fw
