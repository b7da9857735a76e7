// The 10-node (quadratic) tetrahedron: its shape functions in barycentric form, the element stiffness of
// the Laplacian, the load terms of both formulations and the gradient and curl of a quadratic field, which
// are linear in the element. Every integral is exact: the integrands are polynomials in the barycentric
// coordinates, integrated with int lambda_m dV = V / 4 and int lambda_m lambda_n dV = V (1 + delta_mn) / 20.
//
// Local numbering: 0-3 the element's vertices by sorted position (ElementFem::nodes), 4-9 the midpoints
// of the edges (0,1) (0,2) (0,3) (1,2) (1,3) (2,3). Shape functions and their gradients:
//   N_k  = lambda_k (2 lambda_k - 1),  grad N_k  = (4 lambda_k - 1) grad lambda_k
//   N_ij = 4 lambda_i lambda_j,        grad N_ij = 4 (lambda_i grad lambda_j + lambda_j grad lambda_i)
// Written with 1 = sum_m lambda_m, each gradient is grad N_a = sum_k sum_m C[a][k][m] lambda_m grad lambda_k.
//
// Geometry as the linear element keeps it: b_k = det grad(lambda_k) (GradientOf) with det six times the
// volume, so that grad(lambda_k) = b_k / det and V = det / 6, all in mesh units.
#pragma once

#include <array>

#include "common/vec3.h"

namespace fw {

inline constexpr int kQuadraticNodes = 10;
// The two sorted positions of the edge of local node 4 + e.
inline constexpr int kEdgeEnds[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

using Gradients = std::array<Vec3, 4>; // b_0 .. b_3

// N_a at the barycentric coordinates lambda.
std::array<double, kQuadraticNodes> QuadraticShapeValues(const std::array<double, 4>& lambda);

// Row a of the element stiffness int grad N_a . grad N_b dV, b = 0..9:
//   K_ab = sum_kl T[a][b][k][l] (b_k . b_l) / (6 det),  T = sum_mn C[a][k][m] C[b][l][n] (1 + delta_mn) / 20.
std::array<double, kQuadraticNodes> QuadraticStiffnessRow(const Gradients& b, double det, int a);

// int N_a dV / V: -1/20 at a vertex, 1/5 at an edge midpoint.
double QuadraticShapeMean(int a);

// int grad N_a dV = sum_k (sum_m C[a][k][m] / 4) b_k / 6: zero at a vertex, (b_i + b_j) / 6 at edge ij.
Vec3 QuadraticGradientIntegral(const Gradients& b, int a);

// int H . grad N_a dV for the field H linear in the element with the values h[m] at its corners:
//   sum_k sum_m Q[a][k][m] (h_m . b_k) / 6,  Q = sum_n C[a][k][n] (1 + delta_nm) / 20.
double LinearFieldLoad(const Gradients& b, const std::array<Vec3, 4>& h, int a);

// The gradient of u = sum_a u_a N_a at corner m (lambda_m = 1): sum_a sum_k C[a][k][m] u_a b_k / det.
Vec3 QuadraticGradientAtCorner(const Gradients& b, double det, const std::array<double, kQuadraticNodes>& u,
                               int m);

// The curl of A = sum_a A_a N_a at corner m: sum_a sum_k C[a][k][m] (b_k x A_a) / det.
Vec3 QuadraticCurlAtCorner(const Gradients& b, double det, const std::array<Vec3, kQuadraticNodes>& A, int m);

} // namespace fw
