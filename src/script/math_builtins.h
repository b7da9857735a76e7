// Array, Vector, Mag, the elementary functions, Rand and Pi.
#pragma once

#include <cstdint>
#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> MathBuiltins();

// The random generator shared by every Session of the process: state = state * 214013 + 2531011,
// yielding bits 16 to 30. The state is 1 at program start.
int NextRandom();
void SeedRandom(std::uint32_t seed);

} // namespace fw
