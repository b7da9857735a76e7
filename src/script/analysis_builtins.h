// The data-analysis built-ins: D, Mean, Stdev, Max, Min, Smooth, GetLinearFit and GetPolyFit.
#pragma once

#include <span>

#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> AnalysisBuiltins();

} // namespace fw
