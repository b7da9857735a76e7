// The devices of the recovery benchmark and tests, as scripts: cubes, cylinders, a turned cube, a thin
// plate, an array of small cubes, a magnet on a plate, blocks sharing part of a face and three nested
// cubes in a 100 mm air box.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/script_text.h"

namespace fw::devices {

using bench::Box;
using bench::Num;
using bench::Vec;

struct Device {
    std::string name;
    std::string script;
};

inline std::string Header() {
    return "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
           "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [1,0,0]);\n"
           "AddMaterial(\"Steel\", 500, [0,0,0], [0,0,0], [0,1,0]);\n"
           "SetGlobal(\"MESH_SIZE\", [0.05,0.05,0.05]);\n"
           "SetGlobal(\"MESH_VOLUME_BOUND\", 0.0000001);\n"
           "SetGlobal(\"MESH_ANGLE_RATIO\", 2);\n";
}

inline std::vector<Device> All() {
    std::vector<Device> d;
    d.push_back({"cube", Header() + Box(1, 0, 0, 0, 0.005, 0.005, 0.005)});
    d.push_back({"two_cubes", Header() + Box(1, -0.005, 0, 0, 0.005, 0.005, 0.005) +
                                  Box(2, 0.005, 0, 0, 0.005, 0.005, 0.005)});
    d.push_back({"nested_cubes",
                 Header() + Box(1, 0, 0, 0, 0.01, 0.01, 0.01) + Box(2, 0, 0, 0, 0.004, 0.004, 0.004)});
    d.push_back({"cylinder12", Header() + "CreateCylinder(1, 0.005, 0.005, 12, 1);\n"});
    d.push_back({"turned_cube", Header() +
                                    "SetTransform([0.001,0.002,0.003], [0.3,0.5,0.7], [0.2,0.4,0.6]);\n" +
                                    Box(1, 0, 0, 0, 0.005, 0.005, 0.005)});
    d.push_back({"thin_plate", Header() + Box(1, 0, 0, 0, 0.01, 0.01, 0.0002)});
    d.push_back({"cylinder64", Header() + "CreateCylinder(1, 0.01, 0.005, 64, 1);\n"});
    // Touching and nested: a magnet standing on a plate (its bottom face inside the plate's top face),
    // two blocks sharing part of a face, and a cube in a cube in a cube.
    d.push_back({"magnet_on_plate",
                 Header() + Box(1, 0, 0, -0.002, 0.015, 0.015, 0.002) + Box(2, 0, 0, 0.005, 0.005, 0.005, 0.005)});
    d.push_back({"partial_face",
                 Header() + Box(1, 0, 0, -0.005, 0.01, 0.01, 0.005) + Box(2, 0.01, 0.01, 0.005, 0.01, 0.01, 0.005)});
    d.push_back({"nested3", Header() + Box(1, 0, 0, 0, 0.015, 0.015, 0.015) + Box(2, 0, 0, 0, 0.008, 0.008, 0.008) +
                                Box(1, 0, 0, 0, 0.003, 0.003, 0.003)});
    std::string array = Header();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k)
                array +=
                    Box(1, -0.018 + 0.004 * i, -0.018 + 0.004 * j, -0.018 + 0.004 * k, 0.001, 0.001, 0.001);
    d.push_back({"cube_array", array});
    return d;
}

} // namespace fw::devices
