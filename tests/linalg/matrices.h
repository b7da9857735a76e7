// Test matrices for the sparse and solver tests: dense literals and grid stiffness matrices.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "linalg/sparse.h"

namespace fw::test {

inline SparseMatrix FromRows(const std::vector<std::vector<double>>& rows) {
    SparseMatrix m;
    m.rows = static_cast<std::uint32_t>(rows.size());
    m.columns = rows.empty() ? 0 : static_cast<std::uint32_t>(rows[0].size());
    for (const auto& r : rows) m.row.push_back(FromDense(m.columns, r));
    return m;
}

inline SparseVector Vec(const std::vector<double>& v) {
    return FromDense(static_cast<std::uint32_t>(v.size()), v);
}

// The 7-point stiffness matrix of an nx x ny x nz grid with random positive couplings (seeded), the
// outer layer held by identity rows whose columns are zero elsewhere, as the finite-element assembly
// builds it. Symmetric positive definite; rows by FromDense.
inline SparseMatrix GridMatrix(int nx, int ny, int nz, unsigned seed) {
    const int n = nx * ny * nz;
    auto id = [&](int i, int j, int k) { return (k * ny + j) * nx + i; };
    auto outer = [&](int i, int j, int k) {
        return i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1;
    };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int a = id(i, j, k);
                const int nb[3] = {i + 1 < nx ? id(i + 1, j, k) : -1, j + 1 < ny ? id(i, j + 1, k) : -1,
                                   k + 1 < nz ? id(i, j, k + 1) : -1};
                for (int b : nb) {
                    if (b < 0) continue;
                    const double w = weight(rng);
                    dense[a][a] += w;
                    dense[b][b] += w;
                    dense[a][b] -= w;
                    dense[b][a] -= w;
                }
            }
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (!outer(i, j, k)) continue;
                const int a = id(i, j, k);
                for (int c = 0; c < n; ++c) dense[a][c] = dense[c][a] = 0.0;
                dense[a][a] = 1.0;
            }
    return FromRows(dense);
}

inline SparseVector RandomVector(std::uint32_t n, unsigned seed, double density = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0), keep(0.0, 1.0);
    std::vector<double> v(n, 0.0);
    for (double& x : v)
        if (keep(rng) < density) x = value(rng);
    return FromDense(n, v);
}

} // namespace fw::test
