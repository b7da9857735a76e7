// The reference tables of the quadratic tetrahedron (all rational, built at compile time) and the element
// terms made from them.
#include "fem/quadratic_element.h"

namespace fw {

namespace {

using Table3 = std::array<std::array<std::array<double, 4>, 4>, kQuadraticNodes>;

// C[a][k][m]: grad N_a = sum_k sum_m C[a][k][m] lambda_m grad lambda_k.
constexpr Table3 MakeGradientTable() {
    Table3 c{};
    // A vertex has entries only in its own row k. For node 0 that row is (3, -1, -1, -1): the
    // factor 4 lambda_0 - 1 is 3 at corner 0 and -1 at the other three.
    for (int k = 0; k < 4; ++k) // (4 lambda_k - 1) = sum_m (4 delta_km - 1) lambda_m
        for (int m = 0; m < 4; ++m) c[k][k][m] = (k == m ? 4.0 : 0.0) - 1.0;
    // An edge node has two entries. For node 4, the edge (0,1), they are c[4][1][0] and
    // c[4][0][1], both 4.
    for (int e = 0; e < 6; ++e) {
        const int i = kEdgeEnds[e][0], j = kEdgeEnds[e][1];
        c[4 + e][j][i] = 4.0; // 4 lambda_i grad lambda_j
        c[4 + e][i][j] = 4.0; // 4 lambda_j grad lambda_i
    }
    return c;
}
// kC, kQ and kT are each computed from the one before, so their definitions have to stay in this
// order.
constexpr Table3 kC = MakeGradientTable();

// Gives 0.1 for equal indices and 0.05 otherwise. Over all 16 pairs that is 0.4 + 0.6 = 1, as it
// must be because the lambdas sum to 1.
constexpr double Mass(int m, int n) {
    return (m == n ? 2.0 : 1.0) / 20.0;
} // int lambda_m lambda_n / V

// Q[a][k][m] = sum_n C[a][k][n] (1 + delta_nm) / 20.
constexpr Table3 MakeLoadTable() {
    // For node 0 and k = 0 the row (3, -1, -1, -1) gives q[0][0][0] = (6 - 3) / 20 = 0.15 and
    // q[0][0][1] = (3 - 2 - 1 - 1) / 20 = -0.05.
    Table3 q{};
    for (int a = 0; a < kQuadraticNodes; ++a)
        for (int k = 0; k < 4; ++k)
            for (int m = 0; m < 4; ++m)
                for (int n = 0; n < 4; ++n) q[a][k][m] += kC[a][k][n] * Mass(n, m);
    return q;
}
constexpr Table3 kQ = MakeLoadTable();

// T[a][b][k][l] = sum_m C[a][k][m] Q[b][l][m].
using Table4 = std::array<std::array<std::array<std::array<double, 4>, 4>, kQuadraticNodes>, kQuadraticNodes>;
// The mass weights are already inside kQ, so a single sum over m completes the double integral.
constexpr Table4 MakeStiffnessTable() {
    Table4 t{};
    for (int a = 0; a < kQuadraticNodes; ++a)
        for (int b = 0; b < kQuadraticNodes; ++b)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l)
                    for (int m = 0; m < 4; ++m) t[a][b][k][l] += kC[a][k][m] * kQ[b][l][m];
    return t;
}
constexpr Table4 kT = MakeStiffnessTable();

} // namespace

// The values sum to 1 if the coordinates do. At the centroid each vertex gives 0.25 * -0.5 =
// -0.125 and each edge 0.25, hence -0.5 + 1.5 = 1.
std::array<double, kQuadraticNodes> QuadraticShapeValues(const std::array<double, 4>& l) {
    std::array<double, kQuadraticNodes> n{};
    for (int k = 0; k < 4; ++k) n[k] = l[k] * (2.0 * l[k] - 1.0);
    for (int e = 0; e < 6; ++e) n[4 + e] = 4.0 * l[kEdgeEnds[e][0]] * l[kEdgeEnds[e][1]];
    return n;
}

std::array<double, kQuadraticNodes> QuadraticStiffnessRow(const Gradients& b, double det, int a) {
    // The dot products are symmetric in k and l, so ten of them fill all 16 places.
    double g[4][4];
    for (int k = 0; k < 4; ++k)
        for (int l = k; l < 4; ++l) g[k][l] = g[l][k] = Dot(b[k], b[l]);
    // Two gradients contribute 1 / det each and the volume det / 6, which leaves 1 / (6 det). The
    // material coefficient is not included; the assembly multiplies it in.
    const double w = 1.0 / (6.0 * det);
    std::array<double, kQuadraticNodes> row{};
    for (int c = 0; c < kQuadraticNodes; ++c) {
        double s = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) s += kT[a][c][k][l] * g[k][l];
        row[c] = s * w;
    }
    return row;
}

double QuadraticShapeMean(int a) {
    // The ten means sum to 4 * (-1/20) + 6 * (1/5) = 1. The negative vertex value is genuine: a
    // uniform current loads the vertices with the opposite sign.
    return a < 4 ? -1.0 / 20.0 : 1.0 / 5.0;
}

Vec3 QuadraticGradientIntegral(const Gradients& b, int a) {
    Vec3 s;
    // det cancels between the gradient and the volume, so it is no parameter. At a vertex c = 3 -
    // 1 - 1 - 1 = 0; at an edge c = 4 for both ends, giving the factor 4 / 24 = 1/6.
    for (int k = 0; k < 4; ++k) {
        double c = 0.0;
        for (int m = 0; m < 4; ++m) c += kC[a][k][m];
        s += b[k] * (c / 24.0); // (c / 4) b_k / 6
    }
    return s;
}

// h and b must use the same corner order. For a constant H the result equals H .
// QuadraticGradientIntegral(b, a).
double LinearFieldLoad(const Gradients& b, const std::array<Vec3, 4>& h, int a) {
    double s = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m) s += kQ[a][k][m] * Dot(h[m], b[k]);
    return s / 6.0;
}

Vec3 QuadraticGradientAtCorner(const Gradients& b, double det, const std::array<double, kQuadraticNodes>& u,
                               int m) {
    Vec3 g;
    // At corner m every lambda but lambda_m is zero, so only column m of the table counts. For m =
    // 0 and k = 1 the coefficient is 4 u_4 - u_1.
    for (int k = 0; k < 4; ++k) {
        double c = 0.0;
        for (int a = 0; a < kQuadraticNodes; ++a) c += kC[a][k][m] * u[a];
        g += b[k] * c;
    }
    return g / det;
}

Vec3 QuadraticCurlAtCorner(const Gradients& b, double det, const std::array<Vec3, kQuadraticNodes>& A,
                           int m) {
    Vec3 curl;
    // The curl of N_a A_a is grad N_a x A_a, so b_k has to be the first factor; swapping them
    // would reverse B.
    for (int k = 0; k < 4; ++k) {
        Vec3 s; // sum_a C[a][k][m] A_a
        for (int a = 0; a < kQuadraticNodes; ++a) s += A[a] * kC[a][k][m];
        curl += Cross(b[k], s);
    }
    return curl / det;
}

} // namespace fw
