// Script text for the benchmark devices: numbers the language reads, vectors and box calls.
#pragma once

#include <cstdio>
#include <string>

namespace fw::bench {

// A number with ten decimals, the form the device scripts use.
inline std::string Num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", x);
    return buf;
}

inline std::string Vec(double x, double y, double z) {
    return "[" + Num(x) + "," + Num(y) + "," + Num(z) + "]";
}

// The box of centre c and half-sides h as a CreateQuad call of the given material.
inline std::string Box(int material, double cx, double cy, double cz, double hx, double hy, double hz) {
    std::string s = "CreateQuad(" + std::to_string(material);
    for (int i = 0; i < 8; ++i) {
        const double sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1, sz = (i & 4) ? 1 : -1;
        s += ", " + Vec(cx + sx * hx, cy + sy * hy, cz + sz * hz);
    }
    return s + ", 1);\n";
}

} // namespace fw::bench
