// Reference signs for the predicate tests, computed in exact integer arithmetic: every double is an integer
// times a power of two, so after scaling all inputs by a common power of two both determinants are
// integer polynomials whose sign is that of the rational determinant.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/vec3.h"

namespace fw::test {

// Finds the signs of the orientation and in-sphere determinants without any rounding. ExactPoints
// turns the coordinates into BigInt values on one scale, Det3 expands 3 x 3 determinants from
// them, and the two Exact...Sign functions keep only the sign, which a positive scale factor
// cannot change. BigInt holds a sign and a magnitude in 32-bit words, lowest first. Its top word
// is never zero and zero is an empty, non-negative magnitude; sign() and CmpMag rely on that.
// Coordinates must be finite.
class BigInt {
  public:
    BigInt() = default;
    explicit BigInt(std::int64_t v) : neg_(v < 0) {
        // Negating v directly would overflow for the smallest int64. Adding 1 first gives -(v + 1)
        // = 2^63 - 1, and the last 1 is added in unsigned arithmetic.
        std::uint64_t m = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        while (m) {
            mag_.push_back(static_cast<std::uint32_t>(m));
            m >>= 32;
        }
    }
    int sign() const { return mag_.empty() ? 0 : (neg_ ? -1 : 1); }

    BigInt shifted(int bits) const { // times 2^bits, bits >= 0
        BigInt r;
        r.neg_ = neg_;
        // Zero returns early, since the padding words below would turn it into a non-empty
        // magnitude.
        if (mag_.empty()) return r;
        // Whole words become zero padding and the rest is a bit shift: bits = 40 gives one zero
        // word and a shift by 8.
        const int words = bits / 32, rest = bits % 32;
        r.mag_.assign(static_cast<std::size_t>(words), 0);
        std::uint32_t carry = 0;
        for (std::uint32_t w : mag_) {
            // A rest of 0 needs its own branch because shifting a 32-bit word by 32 is undefined.
            r.mag_.push_back(rest ? (w << rest) | carry : w);
            carry = rest ? w >> (32 - rest) : 0;
        }
        if (carry) r.mag_.push_back(carry);
        return r;
    }

    friend BigInt operator-(BigInt a) {
        if (!a.mag_.empty()) a.neg_ = !a.neg_;
        return a;
    }
    friend BigInt operator+(const BigInt& a, const BigInt& b) {
        if (a.neg_ == b.neg_) return Make(a.neg_, AddMag(a.mag_, b.mag_));
        const int c = CmpMag(a.mag_, b.mag_);
        if (c == 0) return BigInt();
        // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: 5 +
        // (-7) gives -(7 - 5) = -2.
        return c > 0 ? Make(a.neg_, SubMag(a.mag_, b.mag_)) : Make(b.neg_, SubMag(b.mag_, a.mag_));
    }
    friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }
    friend BigInt operator*(const BigInt& a, const BigInt& b) {
        if (a.mag_.empty() || b.mag_.empty()) return BigInt();
        std::vector<std::uint32_t> r(a.mag_.size() + b.mag_.size(), 0);
        for (std::size_t i = 0; i < a.mag_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.mag_.size(); ++j) {
                // This cannot overflow: the largest case, (2^32 - 1)^2 + 2 (2^32 - 1), is exactly
                // 2^64 - 1.
                std::uint64_t t = static_cast<std::uint64_t>(a.mag_[i]) * b.mag_[j] + r[i + j] + carry;
                r[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            std::size_t k = i + b.mag_.size();
            // Word i + b.size() has not been written by earlier rows, so the carry lands on a zero
            // and stays inside r.
            while (carry) {
                std::uint64_t t = static_cast<std::uint64_t>(r[k]) + carry;
                r[k++] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
        }
        return Make(a.neg_ != b.neg_, std::move(r));
    }

  private:
    // Restores the normal form after arithmetic: AddMag and the product may leave zero words at
    // the top, and a cancelled value must lose its minus sign.
    static BigInt Make(bool neg, std::vector<std::uint32_t> mag) {
        while (!mag.empty() && mag.back() == 0) mag.pop_back();
        BigInt r;
        r.mag_ = std::move(mag);
        r.neg_ = !r.mag_.empty() && neg;
        return r;
    }
    static int CmpMag(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        // More words means a larger magnitude only because the top word is never zero.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        for (std::size_t i = a.size(); i-- > 0;)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    }
    static std::vector<std::uint32_t> AddMag(const std::vector<std::uint32_t>& a,
                                             const std::vector<std::uint32_t>& b) {
        // The extra word takes the last carry; Make trims it if it stays zero.
        std::vector<std::uint32_t> r(std::max(a.size(), b.size()) + 1, 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            std::uint64_t t = carry;
            if (i < a.size()) t += a[i];
            if (i < b.size()) t += b[i];
            r[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        return r;
    }
    static std::vector<std::uint32_t> SubMag(const std::vector<std::uint32_t>& a,
                                             const std::vector<std::uint32_t>& b) {
        std::vector<std::uint32_t> r(a.size(), 0); // |a| >= |b|
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            std::int64_t t = static_cast<std::int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
            borrow = t < 0;
            // A negative digit borrows 2^32 from the next word. For 2^32 - 1 the words {0, 1}
            // minus {1} give 2^32 - 1 with a borrow, then 0.
            r[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
        return r;
    }
    bool neg_ = false;
    std::vector<std::uint32_t> mag_;
};

// The inputs scaled to integers by one common power of two.
class ExactPoints {
  public:
    explicit ExactPoints(std::initializer_list<Vec3> points) {
        int minExp = 0;
        bool any = false;
        for (const Vec3& p : points)
            for (int k = 0; k < 3; ++k)
                if (p[k] != 0.0) {
                    int e;
                    std::frexp(p[k], &e);
                    // A double has 53 significant bits, so e - 53 is the power of two left once
                    // the fraction is made an integer. The flag keeps the starting 0 out of the
                    // minimum.
                    minExp = any ? std::min(minExp, e - 53) : e - 53;
                    any = true;
                }
        for (const Vec3& p : points) {
            std::vector<BigInt> c;
            for (int k = 0; k < 3; ++k) {
                if (p[k] == 0.0) {
                    // Zero has no exponent to scale, but still takes its place so that the axis
                    // index stays right.
                    c.emplace_back();
                    continue;
                }
                int e;
                const double f = std::frexp(p[k], &e);
                const auto m = static_cast<std::int64_t>(std::ldexp(f, 53)); // p = m 2^(e-53), exact
                // The shift is never negative, as minExp is the smallest exponent. For 1.0 and
                // 0.25 the exponents are -52 and -54, so 1.0 is shifted by 2 and becomes 2^54
                // against 2^52.
                c.push_back(BigInt(m).shifted(e - 53 - minExp));
            }
            coords_.push_back(std::move(c));
        }
    }
    const BigInt& at(int point, int axis) const {
        return coords_[static_cast<std::size_t>(point)][static_cast<std::size_t>(axis)];
    }

  private:
    std::vector<std::vector<BigInt>> coords_;
};

// det of rows (p - s, q - s, r - s) in exact integers; points are indices into ExactPoints.
inline BigInt Det3(const ExactPoints& x, int p, int q, int r, int s) {
    // Differences are taken after scaling, so they are exact even for nearly equal points.
    auto d = [&](int i, int k) { return x.at(i, k) - x.at(s, k); };
    return d(p, 0) * (d(q, 1) * d(r, 2) - d(q, 2) * d(r, 1)) -
           d(p, 1) * (d(q, 0) * d(r, 2) - d(q, 2) * d(r, 0)) +
           d(p, 2) * (d(q, 0) * d(r, 1) - d(q, 1) * d(r, 0));
}

inline int ExactOrientSign(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    ExactPoints x{a, b, c, d};
    // The unit points on x, y and z with d at the origin give the identity matrix, hence +1;
    // coplanar points give 0.
    return Det3(x, 0, 1, 2, 3).sign();
}

inline int ExactInSphereSign(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
    ExactPoints x{a, b, c, d, e};
    // Squared distance from point p to e, which has index 4.
    auto lift = [&](int p) {
        BigInt s;
        for (int k = 0; k < 3; ++k) {
            BigInt t = x.at(p, k) - x.at(4, k);
            s = s + t * t;
        }
        return s;
    };
    // Expansion along the lifted column of the 4 x 4 determinant. When a, b, c, d have positive
    // orientation the result is positive for e inside their sphere, 0 on it and negative outside.
    BigInt det = -(lift(0) * Det3(x, 1, 2, 3, 4)) + lift(1) * Det3(x, 0, 2, 3, 4) -
                 lift(2) * Det3(x, 0, 1, 3, 4) + lift(3) * Det3(x, 0, 1, 2, 4);
    return det.sign();
}

// Brings a floating-point result to the same -1, 0, 1 scale; NaN fails both comparisons and gives
// 0.
inline int Sign(double v) {
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

} // namespace fw::test
