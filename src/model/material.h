// Material and MaterialLibrary: the Session's materials in the order added.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/vec3.h"
#include "model/units.h"

namespace fw {

inline constexpr size_t kMaxMaterialName = 199;

struct Material {
    bool isObservation = false;
    double breakFraction = 1.0;                 // factor on the volume bound for this material's elements
    double mu = 1.0;                            // relative permeability
    Vec3 j;                                     // current density, as the script gives it
    Vec3 m;                                     // magnetisation, A/m
    std::string name;                           // at most 199 characters
    std::optional<std::array<float, 4>> colour; // RGBA; none: the material is not drawn

    bool isHard() const { return m.x != 0 || m.y != 0 || m.z != 0; }
    bool isSoft() const { return mu != 1.0; }
    bool isNonAir() const { return isHard() || isSoft() || j.x != 0 || j.y != 0 || j.z != 0; }
};

struct MaterialLibrary {
    std::vector<Material> materials;
    // Goes up whenever materials are deleted, so that a mesh painted before can tell that the
    // materials it refers to are gone.
    std::uint64_t generation = 0;

    bool empty() const { return materials.empty(); }
    int count() const { return static_cast<int>(materials.size()); }
    // The n-th material from 0; an index past the end selects the last; null when empty.
    const Material* at(int index) const;
    void reset();
};

} // namespace fw
