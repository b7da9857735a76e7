// The built-in that drives the finite-element solve: MeshSolve.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> FemBuiltins();

} // namespace fw
