// The devices of the recovery benchmark and tests, as scripts: cubes, cylinders, a turned cube, a thin
// plate and an array of small cubes in a 100 mm air box.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fw::devices {

// Builds each benchmark geometry as script text and pairs it with a name; nothing is run here. All
// starts a script with the shared materials and mesh settings from Header, then appends shape
// calls, either from Box, which prints its corners through Vec, or written out. The preamble comes
// first because the shape calls refer to a material by number.
struct Device {
    std::string name;
    std::string script;
};

inline std::string Num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", x);
    return buf;
}

// Ten fixed decimals keep small lengths out of exponent form: 0.0002 prints as 0.0002000000.
inline std::string Vec(double x, double y, double z) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "[%.10f,%.10f,%.10f]", x, y, z);
    return buf;
}

inline std::string Header() {
    return "AddMaterial(\"Air\", 1, [0,0,0], [0,0,0], [0,0,0]);\n"
           "AddMaterial(\"Iron\", 1000, [0,0,0], [0,0,0], [1,0,0]);\n"
           "AddMaterial(\"Steel\", 500, [0,0,0], [0,0,0], [0,1,0]);\n"
           "SetGlobal(\"MESH_SIZE\", [0.05,0.05,0.05]);\n"
           "SetGlobal(\"MESH_VOLUME_BOUND\", 0.0000001);\n"
           "SetGlobal(\"MESH_ANGLE_RATIO\", 2);\n";
}

// The box of centre c and half-sides h as a CreateQuad call of the given material.
inline std::string Box(int material, double cx, double cy, double cz, double hx, double hy, double hz) {
    std::string s = "CreateQuad(" + std::to_string(material);
    // The bits of i pick the corner signs, x changing fastest: 0 is (-,-,-), 3 is (+,+,-) and 7 is
    // (+,+,+).
    for (int i = 0; i < 8; ++i) {
        const double sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1, sz = (i & 4) ? 1 : -1;
        s += ", " + Vec(cx + sx * hx, cy + sy * hy, cz + sz * hz);
    }
    return s + ", 1);\n";
}

inline std::vector<Device> All() {
    std::vector<Device> d;
    d.push_back({"cube", Header() + Box(1, 0, 0, 0, 0.005, 0.005, 0.005)});
    // The boxes share the face x = 0, where one ends (-0.005 + 0.005) and the other begins (0.005
    // - 0.005).
    d.push_back({"two_cubes", Header() + Box(1, -0.005, 0, 0, 0.005, 0.005, 0.005) +
                                  Box(2, 0.005, 0, 0, 0.005, 0.005, 0.005)});
    d.push_back({"nested_cubes",
                 Header() + Box(1, 0, 0, 0, 0.01, 0.01, 0.01) + Box(2, 0, 0, 0, 0.004, 0.004, 0.004)});
    d.push_back({"cylinder12", Header() + "CreateCylinder(1, 0.005, 0.005, 12, 1);\n"});
    d.push_back({"turned_cube", Header() +
                                    "SetTransform([0.001,0.002,0.003], [0.3,0.5,0.7], [0.2,0.4,0.6]);\n" +
                                    Box(1, 0, 0, 0, 0.005, 0.005, 0.005)});
    // Full sides 0.02, 0.02 and 0.0004, a ratio of 50 to 1.
    d.push_back({"thin_plate", Header() + Box(1, 0, 0, 0, 0.01, 0.01, 0.0002)});
    d.push_back({"cylinder64", Header() + "CreateCylinder(1, 0.01, 0.005, 64, 1);\n"});
    std::string array = Header();
    // Centres run from -0.018 to -0.018 + 9 * 0.004 = 0.018. With cubes of side 0.002 on a 0.004
    // pitch, neighbours stay 0.002 apart.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k)
                array +=
                    Box(1, -0.018 + 0.004 * i, -0.018 + 0.004 * j, -0.018 + 0.004 * k, 0.001, 0.001, 0.001);
    d.push_back({"cube_array", array});
    return d;
}

} // namespace fw::devices
