// The mesh build built-ins: MeshBuild and MeshCheck.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> BuildBuiltins();

} // namespace fw
