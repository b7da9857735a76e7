// DisplayPolygon: one structure polygon as the structure display draws it, registered by structure
// creation; and StructureMaterials, what structure creation reads of the Session's materials (the mesh
// does not know the material library itself).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/vec3.h"

namespace fw {

struct DisplayPolygon {
    std::vector<Vec3>
        vertices; // script units, after the structure transform, in the reverse of the given order
    // unit((second - first) x (third - first)) of the vertices in the given order (zero when they span no
    // plane). For a charge polygon it is the direction the magnetisation is shown in; structure creation sets
    // it to zero when the polygon's sheets carry no charge.
    Vec3 normal;
    int material = 0; // material index as the script gave it
    bool charge = false;
    std::array<float, 4> colour{}; // RGBA of the material when the polygon was registered
};

using DisplayPolygonList = std::vector<DisplayPolygon>;

struct StructureMaterials {
    // The display colour of a material index (an index past the end takes the last material); none when the
    // material has no colour or the library is empty. Marks an observation material's colour translucent
    // (alpha 0.75) in the material itself.
    std::function<std::optional<std::array<float, 4>>(int index)> displayColour;
    // The magnetisation M of a material index in A/m (zero when the library is empty).
    std::function<Vec3(int index)> magnetisation;
};

} // namespace fw
