// The material library.
#include "model/material.h"

namespace fw {

// Clamps the index, so -1 gives the first material; the pointer holds only until the vector
// reallocates or is cleared.
const Material* MaterialLibrary::at(int index) const {
    if (materials.empty()) return nullptr;
    if (index < 0) index = 0;
    if (index >= count()) index = count() - 1;
    return &materials[static_cast<size_t>(index)];
}

void MaterialLibrary::reset() {
    materials.clear();
    ++generation;
}

} // namespace fw
