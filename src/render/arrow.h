// The arrow of the scene lists: a line with a filled cone at its head. Arrows are collected in a batch
// and recorded as one line batch and one triangle batch, so that a list of many thousands of arrows
// draws in two primitives instead of two per arrow.
#pragma once

#include <array>
#include <vector>

#include "common/vec3.h"
#include "render/draw_list.h"

namespace fw {

// An arrow of size s from F to T (display units): nothing when T equals F; otherwise a line F-T and, at
// T, a filled cone of base radius 0.025 s, tip radius 0, height 0.1 s, 3 s slices and one stack,
// pointing along T - F and reaching beyond T. The cone is the one gluCylinder draws (outside
// orientation, smooth normals), turned about y by atan2(dx, dz) and then about x by asin(-dy / |T - F|)
// and moved to T; its vertices are computed here, so that the cones of a batch share one primitive.
class ArrowBatch {
  public:
    // Adds an arrow drawn in the current colour, or in `colour` (RGBA) when given.
    void add(const Vec3& F, const Vec3& T, double s, const std::array<double, 4>* colour = nullptr);
    bool empty() const { return lines_.empty(); }
    // Records the shafts as one line batch, then the cones as one triangle batch, and empties the batch.
    void flush(DrawList& l);

  private:
    struct Vertex {
        Vec3 p, n;
    };
    struct Coloured {
        std::size_t first; // first line vertex or cone vertex of the arrow
        std::array<double, 4> colour;
    };
    std::vector<Vec3> lines_;
    std::vector<Vertex> cones_;
    std::vector<Coloured> lineColours_, coneColours_;
};

// A single arrow, recorded at once.
void DrawArrow(DrawList& l, const Vec3& F, const Vec3& T, double s);

} // namespace fw
