// The devices of the mesh-build benchmark and tests, as scripts, with the volume of each material they
// hold: a cube, a 24-segment cylinder, a stack of three touching blocks and a 5 x 5 x 5 array of cubes,
// a magnet on a plate and three nested cubes, each in an air box of half-extent 0.5.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/script_text.h"

namespace fw::buildDevices {

using bench::Box;
using bench::Num;
using bench::Vec;

struct Device {
    std::string name;
    std::string structures;        // the CreateQuad / CreateCylinder calls
    std::map<int, double> volumes; // material index -> volume (script units^3); the rest is material 0
};

// A script number without a sign or an exponent (the language reads neither).
inline std::string Plain(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15f", x);
    return buf;
}

// Materials 0 air, 1 iron, 2 magnet, 3 steel; the options; then the device and MeshBuild.
inline std::string Script(const Device& d, double ratio, double volumeBound) {
    return "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
           "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [1,0,0]);\n"
           "AddMaterial(\"Magnet\", 1.05, [0,0,0], [0,0,1.2], [0,1,0]);\n"
           "AddMaterial(\"Steel\", 500, [0,0,0], [0,0,0], [0,0,1]);\n"
           "SetGlobal(\"MESH_SIZE\", [0.5,0.5,0.5]);\n"
           "SetGlobal(\"MESH_VOLUME_BOUND\", " +
           Plain(volumeBound) + ");\nSetGlobal(\"MESH_ANGLE_RATIO\", " + Plain(ratio) + ");\n" +
           d.structures + "MeshBuild();\n";
}

inline std::vector<Device> All() {
    std::vector<Device> d;
    d.push_back({"box", Box(1, 0, 0, 0, 0.1, 0.1, 0.1), {{1, 0.008}}});
    // Radius 0.1, z from -0.1 to 0.1: the prism over a regular 24-gon.
    const double polygon = 0.5 * 24 * 0.01 * std::sin(2 * M_PI / 24);
    d.push_back({"cylinder", "CreateCylinder(1, 0.1, 0.1, 24, 1);\n", {{1, polygon * 0.2}}});
    d.push_back({"stack",
                 Box(1, 0, 0, -0.1, 0.1, 0.1, 0.05) + Box(2, 0, 0, 0, 0.1, 0.1, 0.05) +
                     Box(3, 0, 0, 0.1, 0.1, 0.1, 0.05),
                 {{1, 0.004}, {2, 0.004}, {3, 0.004}}});
    std::string array;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                array += Box(1, -0.2 + 0.1 * i, -0.2 + 0.1 * j, -0.2 + 0.1 * k, 0.02, 0.02, 0.02);
    d.push_back({"array", array, {{1, 125 * 0.04 * 0.04 * 0.04}}});
    // A magnet standing on a plate (touching on part of the plate's top face) and three nested cubes.
    d.push_back({"on_plate", Box(1, 0, 0, -0.05, 0.2, 0.2, 0.05) + Box(2, 0, 0, 0.05, 0.05, 0.05, 0.05),
                 {{1, 0.016}, {2, 0.001}}});
    d.push_back({"nested",
                 Box(1, 0, 0, 0, 0.15, 0.15, 0.15) + Box(2, 0, 0, 0, 0.05, 0.05, 0.05) + Box(3, 0, 0, 0, 0.02, 0.02, 0.02),
                 {{1, 0.027 - 0.001}, {2, 0.001 - 0.000064}, {3, 0.000064}}});
    return d;
}

} // namespace fw::buildDevices
