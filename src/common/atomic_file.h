// WriteFileAtomically: a file written beside its target and renamed into place when complete, so that
// a reader (another process of a sweep, a crash half-way) sees the old file or the whole new one.
#pragma once

#include <string>
#include <string_view>

namespace fw {

// Writes bytes to a temporary file in path's folder, flushes it to the disk and renames it to path.
// False, with the reason in error, when any step fails; the temporary file is removed then, and a file
// that was at path stays as it was.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

} // namespace fw
