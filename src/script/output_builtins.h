// Print and PrintClear: the built-ins of the Session's output list.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> OutputBuiltins();

} // namespace fw
