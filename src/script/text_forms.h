// The fixed text forms in which values are joined, printed, written and listed,
// and the numeric view used by comparisons and conditional jumps.
#pragma once

#include <string>

#include "script/value.h"

namespace fw {

// Integer and Float: the value; Vector: its magnitude; Array: the norm of its elements;
// String: 0 (comparisons refuse Strings before asking).
double NumericView(const ScriptValue& v);

std::string JoinForm(const ScriptValue& v);            // joining with a text: "%d", "%.8f", "[%.4f;%.4f;%.4f]"
std::string PrintForm(const ScriptValue& v);           // the Print line, "> (float):2.5000"
std::string FileForm(const ScriptValue& v);            // FileWrite: "%d", "%.8f", "[%.4f, %.4f, %.4f]"
std::string VariableListingLine(const ScriptValue& v); // "x (Float) 2.5000"

} // namespace fw
