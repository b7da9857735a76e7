// The material built-ins (AddMaterial, ResetMaterials).
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> MaterialBuiltins();

} // namespace fw
