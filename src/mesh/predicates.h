// Adaptive exact predicates Orient3d and InSphere: a floating-point filter with a static error bound,
// and an exact stage in floating-point expansion arithmetic (Shewchuk's method) that always has the exact
// sign.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/vec3.h"

namespace fw {

// Constants written once by InitExact and read-only afterwards.
extern double Epsilon;                          // largest power of two with 1.0 + Epsilon == 1.0 (2^-53)
extern double Orient3dErrorBoundA;              // (7 + 56 Epsilon) Epsilon
extern double InSphereErrorBoundA;              // (16 + 224 Epsilon) Epsilon
inline constexpr double Splitter = 134217729.0; // 2^27 + 1, Dekker's split

// Sets 53-bit double precision and computes the constants above. Call once before any predicate.
void InitExact();

// Selects 53-bit significands with rounding to nearest where the FPU carries wider registers (x87);
// a no-op on hardware whose double arithmetic is already 53-bit (SSE2, ARM).
void SetDoublePrecision();

// Exact stages, callable on their own. They return an approximation of the determinant with its exact sign
// (exactly 0.0 when the determinant is zero). They do not count.
double Orient3dExact(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
double InSphereExact(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e);

// How often the adaptive predicates below fell through to their exact stage (all threads together).
std::uint64_t ExactOrientCount();
std::uint64_t ExactInSphereCount();
void ResetExactCounts();

namespace detail {
void CountExactOrient();
void CountExactInSphere();
} // namespace detail

// Orient3d(a, b, c, d): the determinant of the rows a-d, b-d, c-d,
//   adx (bdy cdz - bdz cdy) + bdx (cdy adz - cdz ady) + cdx (ady bdz - adz bdy).
// Positive when d lies below the plane through a, b, c, "above" being the side into which (b-a) x (c-a)
// points (from there a, b, c appear counter-clockwise); negative above; zero when the four points are
// coplanar. |result| is six times the volume of the tetrahedron abcd.
inline double Orient3d(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const double adx = a.x - d.x, bdx = b.x - d.x, cdx = c.x - d.x;
    const double ady = a.y - d.y, bdy = b.y - d.y, cdy = c.y - d.y;
    const double adz = a.z - d.z, bdz = b.z - d.z, cdz = c.z - d.z;

    const double bdycdz = bdy * cdz, bdzcdy = bdz * cdy;
    const double cdyadz = cdy * adz, cdzady = cdz * ady;
    const double adybdz = ady * bdz, adzbdy = adz * bdy;

    const double det = adx * (bdycdz - bdzcdy) + bdx * (cdyadz - cdzady) + cdx * (adybdz - adzbdy);
    // Permanent: the same products with every term made positive.
    const double permanent = std::fabs(adx) * (std::fabs(bdycdz) + std::fabs(bdzcdy)) +
                             std::fabs(ady) * (std::fabs(bdz * cdx) + std::fabs(bdx * cdz)) +
                             std::fabs(adz) * (std::fabs(bdx * cdy) + std::fabs(bdy * cdx));
    if (std::fabs(det) > permanent * Orient3dErrorBoundA) return det;
    detail::CountExactOrient();
    return Orient3dExact(a, b, c, d);
}

namespace detail {
// The floating-point parts of InSphere: the determinant, the four lifts |p-e|^2 and the twelve
// |coordinate differences|.
struct InSphereTerms {
    double det;
    double alift, blift, clift, dlift;
    double axb, ayb, azb, bxb, byb, bzb, cxb, cyb, czb, dxb, dyb, dzb;
};

inline InSphereTerms InSphereFloat(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
    const double aex = a.x - e.x, aey = a.y - e.y, aez = a.z - e.z;
    const double bex = b.x - e.x, bey = b.y - e.y, bez = b.z - e.z;
    const double cex = c.x - e.x, cey = c.y - e.y, cez = c.z - e.z;
    const double dex = d.x - e.x, dey = d.y - e.y, dez = d.z - e.z;

    // yz-minors of every pair, m_pq = p.y q.z - p.z q.y; m_qp = -m_pq exactly in floating point.
    const double ab = aey * bez - aez * bey, ac = aey * cez - aez * cey, ad = aey * dez - aez * dey;
    const double bc = bey * cez - bez * cey, bd = bey * dez - bez * dey, cd = cey * dez - cez * dey;
    // The Orient3d formula for rows p, q, r is px m_qr + qx m_rp + rx m_pq.
    const double obcd = bex * cd + cex * (-bd) + dex * bc;
    const double oacd = aex * cd + cex * (-ad) + dex * ac;
    const double oabd = aex * bd + bex * (-ad) + dex * ab;
    const double oabc = aex * bc + bex * (-ac) + cex * ab;

    InSphereTerms t;
    t.alift = aex * aex + aey * aey + aez * aez;
    t.blift = bex * bex + bey * bey + bez * bez;
    t.clift = cex * cex + cey * cey + cez * cez;
    t.dlift = dex * dex + dey * dey + dez * dez;
    t.det = -t.alift * obcd + t.blift * oacd - t.clift * oabd + t.dlift * oabc;
    t.axb = std::fabs(aex), t.ayb = std::fabs(aey), t.azb = std::fabs(aez);
    t.bxb = std::fabs(bex), t.byb = std::fabs(bey), t.bzb = std::fabs(bez);
    t.cxb = std::fabs(cex), t.cyb = std::fabs(cey), t.czb = std::fabs(cez);
    t.dxb = std::fabs(dex), t.dyb = std::fabs(dey), t.dzb = std::fabs(dez);
    return t;
}

// The stated filter: |det| > permanent x InSphereErrorBoundA, the permanent being
// |a-e|^2 P(b,c,d,e) + |b-e|^2 P(a,c,d,e) + |c-e|^2 P(a,b,d,e) + |d-e|^2 P(a,b,c,e) with P the Orient3d
// permanent relative to e.
inline bool InSphereFilterA(const InSphereTerms& t) {
    // Orient3d permanent for rows p, q, r: |px| (|qy rz| + |qz ry|) + |py| (|qz rx| + |qx rz|)
    //                                      + |pz| (|qx ry| + |qy rx|).
    auto perm = [](double px, double py, double pz, double qx, double qy, double qz, double rx, double ry,
                   double rz) {
        return px * (qy * rz + qz * ry) + py * (qz * rx + qx * rz) + pz * (qx * ry + qy * rx);
    };
    const double permanent = t.alift * perm(t.bxb, t.byb, t.bzb, t.cxb, t.cyb, t.czb, t.dxb, t.dyb, t.dzb) +
                             t.blift * perm(t.axb, t.ayb, t.azb, t.cxb, t.cyb, t.czb, t.dxb, t.dyb, t.dzb) +
                             t.clift * perm(t.axb, t.ayb, t.azb, t.bxb, t.byb, t.bzb, t.dxb, t.dyb, t.dzb) +
                             t.dlift * perm(t.axb, t.ayb, t.azb, t.bxb, t.byb, t.bzb, t.cxb, t.cyb, t.czb);
    return std::fabs(t.det) > permanent * InSphereErrorBoundA;
}

// A cheaper test that implies InSphereFilterA. With m the largest |coordinate difference|, each of the
// four Orient3d permanents is at most 6 m^3, so the permanent is at most 6 m^3 (sum of the lifts); the
// margin in 6.001 covers every rounding of both sums, so `bound` is never below the permanent as
// InSphereFilterA computes it. Outside m in [2^-100, 2^100] the powers could underflow or overflow, and
// the test gives up (false).
inline bool InSphereQuickFilter(const InSphereTerms& t) {
    const double m = std::max(std::max(std::max(std::max(t.axb, t.ayb), std::max(t.azb, t.bxb)),
                                       std::max(std::max(t.byb, t.bzb), std::max(t.cxb, t.cyb))),
                              std::max(std::max(t.czb, t.dxb), std::max(t.dyb, t.dzb)));
    if (!(m > 0x1p-100 && m < 0x1p100)) return false;
    const double bound = ((m * m) * m) * (((t.alift + t.blift) + t.clift) + t.dlift) * 6.001;
    return std::fabs(t.det) > bound * InSphereErrorBoundA;
}
} // namespace detail

// InSphere(a, b, c, d, e): the 4x4 determinant with rows (p-e, |p-e|^2) for p = a, b, c, d,
//   -|a-e|^2 O(b,c,d,e) + |b-e|^2 O(a,c,d,e) - |c-e|^2 O(a,b,d,e) + |d-e|^2 O(a,b,c,e).
// With Orient3d(a, b, c, d) > 0 the result is positive for e strictly inside the sphere through a, b, c, d,
// negative outside and zero on it; a negative orientation reverses the sign.
// The floating-point det is returned when the stated filter (InSphereFilterA) accepts it; the quick test
// in front of it accepts only what the stated one would, so it changes no result, only the cost.
inline double InSphere(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
    const detail::InSphereTerms t = detail::InSphereFloat(a, b, c, d, e);
    if (detail::InSphereQuickFilter(t) || detail::InSphereFilterA(t)) return t.det;
    detail::CountExactInSphere();
    return InSphereExact(a, b, c, d, e);
}

} // namespace fw
