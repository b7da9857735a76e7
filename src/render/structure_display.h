// The structure lists of a view: list 6 (structure surfaces in their material colours, flat elements in
// red, charge polygons, the periodic arrows) and list 5, the mesh overlay (charge-sheet outlines,
// structure face outlines and structure edges).
#pragma once

#include <array>
#include <functional>

#include "common/vec3.h"
#include "render/draw_list.h"

namespace fw {

struct FemMesh;
struct Mesh;
struct Tetrahedron;

// The display colour of an element's material: null when the element has no material or its material
// has no display colour.
using ElementColour = std::function<const std::array<float, 4>*(const Tetrahedron&)>;

struct StructureLists {
    DrawList structures; // list 6
    DrawList mesh;       // list 5
};

// An element whose fourth vertex lies closer than this to the plane of the other three (mesh units) is
// drawn as a flat element.
inline constexpr double kFlatElementDistance = 0.1;

// The box (script units) around every structure the script created: the display polygons, the corners of
// the plain structures' Patches (and of the polygons still waiting for the mesh build) and the charge
// sheets. False when there is none.
bool StructureExtent(const FemMesh& mesh, Vec3& lo, Vec3& hi);

// Builds lists 6 and 5 from the Mesh as it is now.
StructureLists BuildStructureLists(const FemMesh& mesh, const ElementColour& colourOf);

} // namespace fw
