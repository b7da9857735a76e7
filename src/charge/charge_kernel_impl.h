// The charge-sheet kernel body, included by one source file per instruction set
// (charge_kernel.cpp, charge_kernel_avx2.cpp). It includes nothing itself: the
// including file brings <cstring>, <cmath>, <vector>, <immintrin.h> and
// charge/charge_kernel.h first, then sets its target, then includes this file.
//
// Field of one sheet. With the sheet frame (u, v, n = orientedNormal) at corner a,
// the point P - a has coordinates (s, t, z); the corners are a = (0, 0),
// b = (L, 0), apex = (tA, h) in the (u, v) plane, counter-clockwise about n.
// Per unit surface charge (tesla), B = (1/4π) ∫ (P - X) / |P - X|³ dA, so
//   normal part:   B·n = Ω / (4π), Ω the signed solid angle of the sheet from P
//                  (Van Oosterom and Strackee: tan(Ω/2) = 2A·z / D with
//                  D = r1 r2 r3 + (R1·R2) r3 + (R1·R3) r2 + (R2·R3) r1, Ri = corner i − P);
//                  0 within 1e-8 of the plane;
//   in-plane part: the gradient theorem turns the area integral into one over the
//                  sides, B∥ = (1/4π) Σ_sides m_e ∫ dl / |P − X|, m_e the outward
//                  in-plane normal, and ∫ dl / |P − X| = ln((r2 + l2) / (r1 + l1)),
//                  l the signed distances of the side's ends from P along the side.
// This is the same field as the sum of the two right triangles a-f-apex and b-f-apex
// (f the foot of the height from apex) integrated one by one, but that form loses
// digits in double precision: its square roots of differences cancel near the
// sheet's plane (whole digits lost within 1e-6 of it), its logarithms of
// differences cancel near the sides' lines, and its 1e-8 guards there cut terms that
// do not vanish. Here no term cancels catastrophically: a side's integral uses the
// ratio (r2 + l2)/(r1 + l1) when P lies behind its start, the equal ratio
// (r1 − l1)/(r2 − l2) when P lies beyond its end, and (r2 + l2)(r1 − l1)/ρ² beside it
// (ρ the distance from the side's line), and the solid angle needs no difference.
// The field is singular (infinite) only on the sides themselves.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fw {
namespace charge_detail {
namespace {

typedef double V __attribute__((vector_size(32)));
typedef long VI __attribute__((vector_size(32))); // the type of lane comparisons
typedef unsigned long long VU __attribute__((vector_size(32)));

#define FW_INLINE inline __attribute__((always_inline))

FW_INLINE V Splat(double x) {
    return V{x, x, x, x};
}
FW_INLINE V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
FW_INLINE VU Bits(V x) {
    return (VU)x;
}
FW_INLINE V FromBits(VU u) {
    return (V)u;
}
FW_INLINE V Sel(VI mask, V a, V b) {
    return mask ? a : b;
}
FW_INLINE V Abs(V x) {
    return FromBits(Bits(x) & 0x7fffffffffffffffULL);
}
FW_INLINE VI SignBitSet(V x) {
    return (VI)x < 0;
}

FW_INLINE V Sqrt(V x) {
#ifdef FW_KERNEL_AVX2
    return (V)_mm256_sqrt_pd((__m256d)x);
#else
    __m128d lo = _mm_sqrt_pd(__m128d{x[0], x[1]});
    __m128d hi = _mm_sqrt_pd(__m128d{x[2], x[3]});
    return V{lo[0], lo[1], hi[0], hi[1]};
#endif
}

// Small integers (|k| < 2^51) to double, exactly, without a packed conversion instruction.
FW_INLINE V SmallIntToDouble(VI k) {
    const VI magic = VI{} + 0x4338000000000000L; // the bits of 1.5 * 2^52
    return FromBits((VU)(k + magic)) - Splat(6755399441055744.0);
}

// Natural logarithm, lane by lane: the fdlibm algorithm (error below one ulp),
// its branches taken as selects. log(0) = -inf, log(x < 0) = NaN, log(inf) = inf.
FW_INLINE V Log(V x) {
    const double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10;
    const double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                 Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                 Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                 Lg7 = 1.479819860511658591e-01;
    // Subnormals are scaled by 2^54 first.
    const VI sub = x < Splat(2.2250738585072014e-308);
    const V xs = Sel(sub, x * Splat(18014398509481984.0), x);
    const VU ix = Bits(xs);
    VI k = (VI)(ix >> 52) - 1023 - (sub & 54);
    const VU hm = (ix >> 32) & 0xfffffULL; // the top 20 mantissa bits
    // Normalise the mantissa into [sqrt(2)/2, sqrt(2)).
    const VU i = (hm + 0x95f64ULL) & 0x100000ULL;
    const VU nb = (ix & 0x000fffffffffffffULL) | ((i ^ 0x3ff00000ULL) << 32);
    k += (VI)(i >> 20);
    const V f = FromBits(nb) - Splat(1.0);
    const V dk = SmallIntToDouble(k);
    // |f| < 2^-20: a short series.
    const VI small = ((hm + 2) & 0xfffffULL) < 3;
    const V Rs = f * f * (Splat(0.5) - Splat(0.33333333333333333) * f);
    const V rSmall = dk * ln2_hi - ((Rs - dk * ln2_lo) - f);
    const V s = f / (Splat(2.0) + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const V t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const V R = t2 + t1;
    const V hfsq = Splat(0.5) * f * f;
    const VI useHfsq = (hm >= 0x6147aULL) & (hm <= 0x6b851ULL);
    const V rHfsq = dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    const V rPlain = dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
    V r = Sel(small, rSmall, Sel(useHfsq, rHfsq, rPlain));
    const double inf = __builtin_inf();
    r = Sel(x == Splat(inf), Splat(inf), r);
    r = Sel(x == Splat(0.0), Splat(-inf), r);
    r = Sel(!(x >= Splat(0.0)), Splat(__builtin_nan("")), r);
    return r;
}

// atan2(y, x), lane by lane, for finite arguments (infinite ones give NaN): the
// fdlibm arctangent polynomial on min(|x|,|y|) / max(|x|,|y|), its interval
// reduction folded into one division; error about one ulp.
FW_INLINE V Atan2(V y, V x) {
    const double atanhi0 = 4.63647609000806093515e-01, atanhi1 = 7.85398163397448278999e-01;
    const double atanlo0 = 2.26987774529616870924e-17, atanlo1 = 3.06161699786838301793e-17;
    const double aT0 = 3.33333333333329318027e-01, aT1 = -1.99999999998764832476e-01,
                 aT2 = 1.42857142725034663711e-01, aT3 = -1.11111104054623557880e-01,
                 aT4 = 9.09088713343650656196e-02, aT5 = -7.69187620504482999495e-02,
                 aT6 = 6.66107313738753120669e-02, aT7 = -5.83357013379057348645e-02,
                 aT8 = 4.97687799461593236017e-02, aT9 = -3.65315727442169155270e-02,
                 aT10 = 1.62858201153657823623e-02;
    const double pio2_hi = 1.57079632679489655800e+00, pio2_lo = 6.12323399573676603587e-17;
    const double pi_hi = 3.1415926535897931160e+00, pi_lo = 1.2246467991473531772e-16;
    const V ay = Abs(y), ax = Abs(x);
    const VI swap = ay > ax;
    const V num = Sel(swap, ax, ay), den = Sel(swap, ay, ax); // w = num / den in [0, 1]
    const VI some = den > Splat(0.0);                         // atan2(±0, ±0) takes w = 0
    const VI id0 = (num >= Splat(0.4375) * den) & some;       // w >= 7/16
    const VI id1 = (num >= Splat(0.6875) * den) & some;       // w >= 11/16
    // Reduced argument: w, (2w - 1)/(2 + w) or (w - 1)/(w + 1).
    const V nr = Sel(id1, num - den, Sel(id0, Splat(2.0) * num - den, num));
    const V dr = Sel(id1, num + den, Sel(id0, Splat(2.0) * den + num, den));
    const V t = Sel(dr == Splat(0.0), Splat(0.0), nr / dr);
    const V z = t * t;
    const V w = z * z;
    const V s1 = z * (aT0 + w * (aT2 + w * (aT4 + w * (aT6 + w * (aT8 + w * aT10)))));
    const V s2 = w * (aT1 + w * (aT3 + w * (aT5 + w * (aT7 + w * aT9))));
    const V hi = Sel(id1, Splat(atanhi1), Sel(id0, Splat(atanhi0), Splat(0.0)));
    const V lo = Sel(id1, Splat(atanlo1), Sel(id0, Splat(atanlo0), Splat(0.0)));
    V a = hi - ((t * (s1 + s2) - lo) - t); // atan(w), in [0, pi/4]
    a = Sel(swap, pio2_hi - (a - pio2_lo), a);
    a = Sel(SignBitSet(x), pi_hi - (a - pi_lo), a);
    return Sel(SignBitSet(y), -a, a);
}

// ∫ dl / |P − X| along one side, as a logarithm of a ratio chosen by where P lies:
// l1 >= 0 (P behind the start): (r2 + l2) / (r1 + l1); l2 <= 0 (P beyond the end):
// (r1 − l1) / (r2 − l2); otherwise (r2 + l2)(r1 − l1) / ρ².
FW_INLINE V SideIntegral(V l1, V l2, V r1, V r2, V rho2) {
    const VI before = l1 >= Splat(0.0);
    const VI after = l2 <= Splat(0.0);
    const V num = Sel(before, r2 + l2, Sel(after, r1 - l1, (r2 + l2) * (r1 - l1)));
    const V den = Sel(before, r1 + l1, Sel(after, r2 - l2, rho2));
    return Log(num / den);
}

// The four lanes of one block at P: out[c][lane] = component c of sigma · field.
FW_INLINE void BlockFieldImpl(const SheetBlock& k, const Vec3& P, double out[3][kSheetLanes]) {
    const double c4 = 0.07957747154594767; // 1/(4π)
    const double c2 = 0.15915494309189535; // 1/(2π)
    const V ux = Load(k.ux), uy = Load(k.uy), uz = Load(k.uz);
    const V vx = Load(k.vx), vy = Load(k.vy), vz = Load(k.vz);
    const V nx = Load(k.nx), ny = Load(k.ny), nz = Load(k.nz);
    const V Dx = Splat(P.x) - Load(k.ax), Dy = Splat(P.y) - Load(k.ay), Dz = Splat(P.z) - Load(k.az);
    // P − a in the sheet frame.
    const V s = Dx * ux + Dy * uy + Dz * uz;
    const V t = Dx * vx + Dy * vy + Dz * vz;
    const V z = Dx * nx + Dy * ny + Dz * nz;
    const V L = Load(k.length), tA = Load(k.footA), tB = Load(k.footB), h = Load(k.height);
    const V gA = Load(k.invSideA), gB = Load(k.invSideB);
    const V zz = z * z, tt = t * t;
    // Offsets of P from b and from apex, and the three corner distances.
    const V xb = s - L;
    const V xc = s - tA, yc = t - h;
    const V ra = Sqrt(s * s + tt + zz);
    const V rb = Sqrt(xb * xb + tt + zz);
    const V rc = Sqrt(xc * xc + yc * yc + zz);
    // Side a -> b, direction u, outward normal -v.
    const V I1 = SideIntegral(-s, -xb, ra, rb, tt + zz);
    // Side b -> apex, direction (−tB, h)·invSideB, outward normal (h, tB)·invSideB.
    const V p2 = gB * (h * xb + tB * t);
    const V I2 = SideIntegral(gB * (tB * xb - h * t), gB * (tB * xc - h * yc), rb, rc, p2 * p2 + zz);
    // Side apex -> a, direction (−tA, −h)·invSideA, outward normal (−h, tA)·invSideA.
    const V p3 = gA * (h * s - tA * t);
    const V I3 = SideIntegral(gA * (tA * xc + h * yc), gA * (tA * s + h * t), rc, ra, p3 * p3 + zz);
    const V Fu = c4 * (Load(k.hgB) * I2 - Load(k.hgA) * I3);
    const V Fv = c4 * (Load(k.tgB) * I2 + Load(k.tgA) * I3 - I1);
    // Solid angle: tan(Ω/2) = 2A z / D.
    const V d12 = s * xb + tt + zz;
    const V d13 = s * xc + t * yc + zz;
    const V d23 = xb * xc + t * yc + zz;
    const V D = ra * rb * rc + d12 * rc + d13 * rb + d23 * ra;
    const V Fn = Sel(Abs(z) > Splat(1e-8), c2 * Atan2(Load(k.twiceArea) * z, D), Splat(0.0));
    const V sigma = Load(k.sigma);
    const V Bx = sigma * (Fu * ux + Fn * nx + Fv * vx);
    const V By = sigma * (Fu * uy + Fn * ny + Fv * vy);
    const V Bz = sigma * (Fu * uz + Fn * nz + Fv * vz);
    std::memcpy(out[0], &Bx, sizeof Bx);
    std::memcpy(out[1], &By, sizeof By);
    std::memcpy(out[2], &Bz, sizeof Bz);
}

FW_INLINE Vec3 SumSheetsImpl(const SheetBlock* blocks, std::size_t nBlocks, int skipShape, const Vec3& P,
                             std::vector<std::uint8_t>* drops) {
    double sum[3] = {0.0, 0.0, 0.0};
    double f[3][kSheetLanes];
    for (std::size_t b = 0; b < nBlocks; ++b) {
        const SheetBlock& block = blocks[b];
        BlockFieldImpl(block, P, f);
        for (int lane = 0; lane < block.count; ++lane) {
            if (block.shapeID[lane] == skipShape) continue;
            for (int c = 0; c < 3; ++c) {
                const double value = f[c][lane];
                if (std::isfinite(value)) {
                    sum[c] += value;
                } else if (drops) {
                    AppendDrop(*drops, c);
                }
            }
        }
    }
    return {sum[0], sum[1], sum[2]};
}

#undef FW_INLINE

} // namespace
} // namespace charge_detail
} // namespace fw

#pragma GCC diagnostic pop
