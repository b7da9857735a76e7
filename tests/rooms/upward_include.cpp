// Built against the linalg room only, this file must not compile: the mesh room is above linalg, so its
// headers are not found (see tests/rooms/CMakeLists.txt).
#include "mesh/mesh.h"

int RoomsProbe() { return fw::kFirstPatchID; }
