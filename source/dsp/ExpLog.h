#pragma once

#include <cstdint>
#include <limits>

// exp and log of every lane of a vector, written once for vectors of any width
// (two lanes on SSE2 and NEON, four with AVX2, eight with AVX-512): the same IEEE
// operations in each lane, so every width, processor and compiler gives the same
// bits. Both stay within one ulp of the correctly rounded result. exp is a
// Cody-Waite reduction to |r| <= ln2/2 and the Taylor polynomial of degree 13; log is
// the classic reduction to m in [sqrt(1/2), sqrt(2)) with s = (m-1)/(m+1) and a
// degree-14 polynomial in s (the coefficients of the freely distributable fdlibm).
// Built with contraction off, as the whole core is.
// The wide instantiations are only ever inlined into functions compiled for AVX2 or
// AVX-512, so the calling convention GCC warns about is never used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace murkwell::core::lanes
{
template <typename V>
struct IntLanes;

#define MURKWELL_INT_LANES(bytes)                                                                                      \
    template <>                                                                                                        \
    struct IntLanes<double __attribute__ ((vector_size (bytes)))>                                                      \
    {                                                                                                                  \
        using type = std::uint64_t __attribute__ ((vector_size (bytes)));                                              \
    };
MURKWELL_INT_LANES (16)
MURKWELL_INT_LANES (32)
MURKWELL_INT_LANES (64)
#undef MURKWELL_INT_LANES

template <typename V>
using IntOf = typename IntLanes<V>::type;

template <typename V>
inline __attribute__ ((always_inline)) V fromBits (const IntOf<V>& bits) noexcept
{
    return reinterpret_cast<V> (bits);
}

template <typename V>
inline __attribute__ ((always_inline)) IntOf<V> toBits (const V& x) noexcept
{
    return reinterpret_cast<IntOf<V>> (x);
}

// 2^k for a whole number k in the range of normal exponents, held in a double.
template <typename V>
inline __attribute__ ((always_inline)) V powerOfTwo (const V& k) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    return fromBits<V> ((toBits (k + shifter) - toBits (V{} + shifter) + 1023) << 52);
}

template <typename V>
inline __attribute__ ((always_inline)) V expLanes (const V& x) noexcept
{
    constexpr double log2e = 1.44269504088896338700e+00;
    constexpr double ln2Hi = 6.93147180369123816490e-01; // low bits zero: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr double overflowAbove = 7.09782712893383973096e+02;
    constexpr double zeroBelow = -7.45133219101941108420e+02;

    // Beyond the range of finite results k and r may be anything; the last line
    // returns 0 or infinity there, and NaN for NaN.
    const V t = x * log2e + shifter;
    const V k = t - shifter;
    const V r = (x - k * ln2Hi) - k * ln2Lo;

    // exp r = 1 + r + r^2 q(r), q the Taylor series to r^11 evaluated in pairs
    // (Estrin's scheme), so its steps do not wait on one another as Horner's do.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V a0 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const V a1 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const V a2 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const V a3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const V a4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const V a5 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const V b0 = a0 + r2 * a1;
    const V b1 = a2 + r2 * a3;
    const V b2 = a4 + r2 * a5;
    const V q = b0 + r4 * (b1 + r4 * b2);
    const V p = 1.0 + (r + r2 * q);

    // 2^k in two factors, each a normal power of two for every k in range, so the
    // products are exact wherever the result is a normal number. The halves are
    // found in doubles and their bits with the shifter again: only the integer
    // additions and shifts every vector unit has.
    const V kA = (k * 0.5 + shifter) - shifter;
    const V kB = k - kA;
    const V scaleA = powerOfTwo (kA);
    const V scaleB = powerOfTwo (kB);
    const V y = p * scaleA * scaleB;

    const V infinity = V{} + std::numeric_limits<double>::infinity();
    return x > overflowAbove ? infinity : (x < zeroBelow ? V{} : y);
}

template <typename V>
inline __attribute__ ((always_inline)) V logLanes (const V& x) noexcept
{
    using I = IntOf<V>;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double sqrtHalf = 0.70710678118654752440;
    constexpr double two54 = 1.80143985094819840000e+16;
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                     Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;

    // Subnormal inputs (seen only without flush-to-zero) are scaled into the normals.
    const auto subnormal = x < std::numeric_limits<double>::min();
    const V scaled = subnormal ? x * two54 : x;
    const I bits = toBits (scaled);

    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)): a mantissa below sqrt(2) keeps the
    // exponent of 1, a larger one takes that of 1/2.
    const I mantissa = bits & 0x000fffffffffffffULL;
    const auto lowMantissa = fromBits<V> (mantissa | 0x3fe0000000000000ULL) < sqrtHalf;
    const V m = fromBits<V> (mantissa | (lowMantissa ? I{} + 0x3ff0000000000000ULL : I{} + 0x3fe0000000000000ULL));
    // The biased exponent as a double, exactly, without an integer conversion.
    const V biased = fromBits<V> ((bits >> 52) | 0x4330000000000000ULL) - 4503599627370496.0;
    const V dk = biased - (lowMantissa ? V{} + 1023.0 : V{} + 1022.0) - (subnormal ? V{} + 54.0 : V{});

    const V f = m - 1.0;
    const V hfsq = 0.5 * f * f;
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const V t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const V R = t2 + t1;
    const V y = dk * ln2Hi - ((hfsq - (s * (hfsq + R) + dk * ln2Lo)) - f);

    const V infinity = V{} + std::numeric_limits<double>::infinity();
    const V nan = V{} + std::numeric_limits<double>::quiet_NaN();
    // log 0 is -infinity, log of a negative number or NaN is NaN, log infinity is infinity.
    return x == 0.0 ? V{} - infinity : (x > 0.0 ? (x == infinity ? infinity : y) : nan);
}
} // namespace murkwell::core::lanes

#pragma GCC diagnostic pop
