// The field built-ins (GetField, GetFieldArray, GetTorque, GetHardVolume, GetSoftVolume).
#pragma once

#include <span>

#include "common/vec3.h"
#include "fem/field_queries.h"
#include "script/builtin.h"

namespace fw {

std::span<const BuiltinEntry> FieldBuiltins();

} // namespace fw
