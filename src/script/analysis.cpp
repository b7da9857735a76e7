// Forward differences, mean, standard deviation, extremes, moving average, line and polynomial fits.
#include "script/analysis.h"

#include <cmath>

#include "linalg/solvers.h"
#include "linalg/sparse.h"

namespace fw {

// Computes statistics, smoothing and least-squares fits on plain arrays, with no state kept
// between calls. Operands are taken as given: lengths, window sizes and emptiness are the caller's
// to check, and a zero divisor shows up as an infinity or NaN in the result. Only PolynomialFit
// can report failure, because its linear system may not factorise.
std::vector<double> ForwardDifference(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = y.size();
    std::vector<double> d(n);
    // Written as i + 1 < n because n is unsigned and n - 1 would wrap for an empty array. With x =
    // 0, 1, 3 and y = 0, 2, 8 the result is 2, 3, 3.
    for (std::size_t i = 0; i + 1 < n; ++i) d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    if (n >= 2) d[n - 1] = d[n - 2];
    return d;
}

double MeanOf(std::span<const double> v) {
    double sum = 0;
    for (double e : v) sum += e;
    return sum / static_cast<double>(v.size());
}

double PopulationStdev(std::span<const double> v) {
    const double w = 1.0 / static_cast<double>(v.size());
    double sum = 0;
    for (double e : v) sum += e;
    const double mean = w * sum;
    double squares = 0;
    for (double e : v) squares += (e - mean) * (e - mean);
    return std::sqrt(w * squares);
}

// A NaN in v[0] stays the result, since no comparison with it is true; a later NaN is passed over
// for the same reason.
double MaximumOf(std::span<const double> v) {
    double m = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] > m) m = v[i];
    return m;
}

double MinimumOf(std::span<const double> v) {
    double m = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < m) m = v[i];
    return m;
}

std::vector<double> MovingAverage(std::span<const double> v, int m) {
    const std::size_t n = v.size(), w = static_cast<std::size_t>(m);
    std::vector<double> out(n);
    // The window of element i is v[i-m+1 .. i+m]: before element 0 it holds v[0 .. m-1].
    double sum = 0;
    // Counts the elements in sum, which starts with the first m. For v = 1, 2, 3, 4 and m = 1 the
    // sums 3, 5, 7, 4 over counts 2, 2, 2, 1 give 1.5, 2.5, 3.5, 4.
    std::size_t count = w;
    for (std::size_t j = 0; j < w; ++j) sum += v[j];
    for (std::size_t i = 0; i < n; ++i) {
        if (i + w < n) { // the first and middle elements take in v[i+m]
            sum += v[i + w];
            ++count;
        }
        if (i >= w) { // the middle and last elements let go of v[i-m]
            sum -= v[i - w];
            --count;
        }
        out[i] = sum / static_cast<double>(count);
    }
    return out;
}

Vec3 LinearFit(std::span<const double> x, std::span<const double> y) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
        sxy += x[i] * y[i];
    }
    const double n = static_cast<double>(x.size());
    // Zero when all x are equal, which leaves no finite slope. The points (0, 1) and (1, 3) give d
    // = 1, m = 2, c = 1 and r = 1.
    const double d = n * sxx - sx * sx;
    const double m = (n * sxy - sy * sx) / d;
    const double c = (sxx * sy - sxy * sx) / d;
    const double r = (n * sxy - sy * sx) / (std::sqrt(n * syy - sy * sy) * std::sqrt(d));
    return {m, c, r};
}

bool PolynomialFit(std::span<const double> x, std::span<const double> y, int k, const Reporter& report,
                   std::vector<double>& coefficients) {
    const auto n = static_cast<std::uint32_t>(x.size());
    const auto kk = static_cast<std::uint32_t>(k);
    // A (n x k): A[i][j] = x[i]^j.
    std::vector<SparseVector> rows(n);
    std::vector<double> powers(kk);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Here k counts coefficients, so k = 3 fits a parabola and x = 2 gives the row 1, 2, 4.
        for (std::uint32_t j = 0; j < kk; ++j) powers[j] = std::pow(x[i], static_cast<double>(j));
        rows[i] = FromDense(kk, powers);
    }
    const SparseMatrix a = MatrixFromRows(kk, std::move(rows));
    const SparseMatrix at = Transpose(a);
    // The normal equations: (A^T A) c = A^T y; Product(a, b) is b a.
    SparseMatrix normal = Product(a, at);
    const SparseVector rhs = MatrixTimesVector(at, FromDense(n, std::vector<double>(y.begin(), y.end())));
    SparseVector diag;
    // Must come before SolveCholesky, which takes normal and diag as this call leaves them. On
    // failure the caller's coefficients are unchanged.
    if (!QCholesky(normal, diag, report)) return false;
    const SparseVector c = SolveCholesky(normal, Transpose(normal), diag, rhs);
    coefficients.assign(kk, 0.0);
    for (std::uint32_t j = 0; j < kk; ++j) coefficients[j] = Get(c, j);
    return true;
}

} // namespace fw
