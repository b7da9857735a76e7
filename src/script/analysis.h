// The numerical work of the data-analysis built-ins (D, Mean, Stdev, Max, Min, Smooth, GetLinearFit,
// GetPolyFit), on plain arrays; the built-ins check their operands and call these.
#pragma once

#include <span>
#include <vector>

#include "common/vec3.h"
#include "host/host.h"

namespace fw {

// D: forward differences (y[i+1] - y[i]) / (x[i+1] - x[i]); the last element repeats the one before.
// x and y have the same length, at least 2.
std::vector<double> ForwardDifference(std::span<const double> x, std::span<const double> y);

// Mean: the sum divided by n.
double MeanOf(std::span<const double> v);
// Stdev: the population standard deviation, sqrt((1/n) sum (v - mean)^2) with mean = (1/n) sum v.
double PopulationStdev(std::span<const double> v);
// Max, Min: v[0], replaced by every later element that is strictly greater (smaller). v not empty.
double MaximumOf(std::span<const double> v);
double MinimumOf(std::span<const double> v);

// Smooth: element i is the mean of v[i-m+1 .. i+m], the window cut at both ends, with running sums
// (add the entering element, then drop the leaving one). m >= 1 and v.size() >= 4 m.
std::vector<double> MovingAverage(std::span<const double> v, int m);

// GetLinearFit: (m, c, r) of the line y = m x + c and its correlation coefficient.
Vec3 LinearFit(std::span<const double> x, std::span<const double> y);

// GetPolyFit: the k coefficients c[0] + c[1] x + ... of the least-squares polynomial, from the normal
// equations (A^T A) c = A^T y with A[i][j] = x[i]^j, solved by QCholesky and substitution. False after
// QCholesky's failure message. k >= 1.
bool PolynomialFit(std::span<const double> x, std::span<const double> y, int k, const Reporter& report,
                   std::vector<double>& coefficients);

} // namespace fw
