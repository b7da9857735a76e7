// The boundary IDs of faces and vertices: the six sides of the air box are 1 to 6, and the patches of
// the structures are numbered from 7 on.
#pragma once

namespace fw {

inline constexpr int kLastAirBoxSide = 6;
inline constexpr int kFirstPatchID = 7;

} // namespace fw
