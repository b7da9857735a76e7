// BRIO and Hilbert-curve ordering of point sets.
#include "point_order.h"

#include <algorithm>

namespace fw::bench {

namespace {

constexpr int kBits = 21; // bits per axis: a 63-bit Hilbert index

// The kBits low bits of v moved to bits 0, 3, 6, ... (each bit to three times its position).
std::uint64_t SpreadBits(std::uint32_t v) {
    std::uint64_t x = v & ((1u << kBits) - 1);
    x = (x | (x << 32)) & 0x001F00000000FFFFull;
    x = (x | (x << 16)) & 0x001F0000FF0000FFull;
    x = (x | (x << 8)) & 0x100F00F00F00F00Full;
    x = (x | (x << 4)) & 0x10C30C30C30C30C3ull;
    x = (x | (x << 2)) & 0x1249249249249249ull;
    return x;
}

// Skilling's transform of integer axes into the "transposed" Hilbert index, then the bits interleaved
// (x[0] the most significant of each triple). The exchange-or-invert step is done with masks: the bit
// tested is random, and a branch on it would be mispredicted half the time.
std::uint64_t HilbertIndex(std::uint32_t x[3]) {
    const std::uint32_t M = 1u << (kBits - 1);
    for (std::uint32_t Q = M; Q > 1; Q >>= 1) {
        const std::uint32_t P = Q - 1;
        for (int i = 0; i < 3; ++i) {
            // Set: invert the low bits of x[0]; clear: exchange them between x[0] and x[i].
            const std::uint32_t set = 0u - ((x[i] & Q) != 0 ? 1u : 0u);
            const std::uint32_t t = (x[0] ^ x[i]) & P & ~set;
            x[0] ^= (P & set) | t;
            x[i] ^= t;
        }
    }
    for (int i = 1; i < 3; ++i) x[i] ^= x[i - 1];
    std::uint32_t t = 0;
    for (std::uint32_t Q = M; Q > 1; Q >>= 1) t ^= (Q - 1) & (0u - ((x[2] & Q) != 0 ? 1u : 0u));
    for (int i = 0; i < 3; ++i) x[i] ^= t;
    return (SpreadBits(x[0]) << 2) | (SpreadBits(x[1]) << 1) | SpreadBits(x[2]);
}

} // namespace

void HilbertSort(Vec3* points, std::size_t n, const Vec3& lo, const Vec3& hi) {
    const double cells = static_cast<double>((1u << kBits) - 1);
    std::vector<std::pair<std::uint64_t, Vec3>> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t x[3];
        for (int k = 0; k < 3; ++k) {
            const double extent = hi[k] - lo[k];
            const double s = extent > 0 ? (points[i][k] - lo[k]) / extent : 0.0;
            x[k] = static_cast<std::uint32_t>(std::clamp(s, 0.0, 1.0) * cells);
        }
        keyed[i] = {HilbertIndex(x), points[i]};
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) points[i] = keyed[i].second;
}

void BrioOrder(std::vector<Vec3>& points, std::mt19937_64& rng, std::size_t threshold, double ratio) {
    if (points.empty()) return;
    std::shuffle(points.begin(), points.end(), rng);
    Vec3 lo = points[0], hi = points[0];
    for (const Vec3& p : points)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    // Rounds [0, m_k), [m_k, m_k-1), ..., [m_1, N) with m_1 = ratio N, m_2 = ratio m_1, ... down to a round
    // of fewer than threshold points: each round is inserted after all smaller ones.
    std::vector<std::size_t> bounds = {points.size()};
    for (std::size_t n = points.size(); n >= threshold;) {
        n = static_cast<std::size_t>(static_cast<double>(n) * ratio);
        bounds.push_back(n);
    }
    bounds.push_back(0);
    std::reverse(bounds.begin(), bounds.end());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        if (bounds[i + 1] > bounds[i])
            HilbertSort(points.data() + bounds[i], bounds[i + 1] - bounds[i], lo, hi);
}

} // namespace fw::bench
