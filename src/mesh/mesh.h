// Mesh: the Session's mesh, its mesher state and the mesh options.
#pragma once

#include <atomic>

#include "common/vec3.h"
#include "host/host.h"

namespace fw {

inline constexpr double MeshScale = 10000.0; // mesh units per script unit

struct Mesh {
    explicit Mesh(Reporter reporter = {}) : reporter(reporter) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    Reporter reporter;

    std::atomic<bool> continueFlag{true};
    int lastBoundaryID = 6;
    int shapeCounter = 1;

    // Options set by SetGlobal (and the Solving Options dialog).
    double volumeBound = 0.0;
    double angleRatio = 0.0;
    double anisotropicConstant = 0.0;
    double anisotropicPower = 0.0;
    Vec3 meshSize;
    int chargePeriods = 0;
    Vec3 chargePeriodic;
    double applicationUnits = 1.0;
    double metres = 1.0;
    double exponent = 0.0;
};

// Empties the mesh and resets chargePeriods, meshSize, volumeBound, angleRatio, the anisotropic
// options, lastBoundaryID and shapeCounter. chargePeriodic, the unit scale and continueFlag stay.
void ResetMesh(Mesh& mesh);

} // namespace fw
