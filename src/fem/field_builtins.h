// The field built-ins (GetField, GetFieldArray, GetTorque, GetHardVolume, GetSoftVolume) and the
// Session-level field queries that the view and the shell call: the slice samplings into the view's
// RenderSettings and the observation statistics.
#pragma once

#include <span>

#include "common/vec3.h"
#include "fem/field_queries.h"
#include "script/builtin.h"

namespace fw {

struct GlView;
struct Session;

std::span<const BuiltinEntry> FieldBuiltins();

// The finite-element flux density at P (script units) in the Session's mesh.
Vec3 FieldAtPoint(const Session& session, const Vec3& P);

// The Session's observation statistics (from the elements' solver records).
ObservationStats ObservationStatistics(const Session& session);

// Samples the view's slice (origin, corners, columns, rows of its RenderSettings) into its slice
// vectors and values: SliceField the field (finite-element part when the Session's run has solved,
// charge-sheet part until Break FEM Solution), GradientSlice the gradient of the charge-sheet field's
// magnitude with the view's square and negate options (until Break Mesh Generation).
void SliceField(GlView& view);
void GradientSlice(GlView& view, double step);

} // namespace fw
