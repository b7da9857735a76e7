// Mesh reset.
#include "mesh/mesh.h"

namespace fw {

void ResetMesh(Mesh& m) {
    m.lastBoundaryID = 6;
    m.shapeCounter = 1;
    m.volumeBound = m.angleRatio = m.anisotropicConstant = m.anisotropicPower = 0.0;
    m.meshSize = Vec3();
    m.chargePeriods = 0;
}

} // namespace fw
