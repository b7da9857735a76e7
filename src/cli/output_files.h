// Output files of the command line (--mesh-out, --vtu, --png): each is written beside its target under a
// name of its own and renamed over the target only when it is complete, so that a target name holds
// either this run's whole file or nothing of this run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fw {

// The name under which a target of this name is written before it is complete: a hidden file in the
// target's folder (a rename within one file system replaces the target in one step).
std::string StagingName(const std::string& target);

// Writes the files PREFIX + SUFFIX (one per suffix): `write` is given the staging prefix and writes
// STAGING + SUFFIX for each suffix; when it succeeds, each is renamed over its target. When `write` is
// empty (nothing to write) or fails, or a rename fails, the staging files are removed, and so is any
// older file of a target's name, each named on stderr, so that it is not taken for this run's.
// Returns whether every target now holds this run's file.
bool WriteStaged(const std::string& prefix, const std::vector<std::string>& suffixes,
                 const std::function<bool(const std::string& staging)>& write);

} // namespace fw
