#include "gf/magnification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "mag_recipe.h"

namespace {

TEST(round_nearest, HalvesGoAwayFromZero) {
    struct round_case {
        double x;
        int32_t r;
    };
    const round_case cases[] = {
        {0.5, 1},
        {2.5, 3},
        {-0.5, -1},
        {-2.5, -3},
        {0.0, 0},
        {-0.0, 0},
        {1.4999, 1},
        {-1.4999, -1},
        {1.5, 2},
        {-1.5, -2},
        {1000.0, 1000},
        {11834212.5, 11834213},
        {-11834212.5, -11834213},
        // The sum is a double before it is floored: 0.49999999999999994 + 0.5
        // rounds to 1.
        {0.49999999999999994, 1},
        {-0.49999999999999994, -1},
    };
    for (const round_case& c : cases) EXPECT_EQ(round_nearest(c.x), c.r) << "x = " << c.x;
}

TEST(mag_from_hppp, DocumentedValues) {
    EXPECT_EQ(mag_from_hppp(272046), 1500);
    EXPECT_EQ(mag_from_hppp(181364), 1000);
    EXPECT_EQ(mag_from_hppp(65536), 361);
    EXPECT_EQ(mag_from_hppp(0), 0);
    EXPECT_EQ(mag_from_hppp(-272046), -1500);
}

// The magnification recipe carried out in exact integer arithmetic: hppp
// divided by D, the exact value of the double 181364.32821364328, rounded to
// a 64-bit significand (to nearest, ties to even); times 1000, rounded to a
// 64-bit significand; rounded to a double's 53 bits; then floor(x + 0.5)
// with the sum itself rounded to a double (ceil(x - 0.5) below zero, the
// mirror image, since every rounding here is symmetric).
namespace exact {

__extension__ typedef unsigned __int128 u128;

int bit_length(u128 v) {
    auto hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    if (hi != 0) return 128 - __builtin_clzll(hi);
    return lo != 0 ? 64 - __builtin_clzll(lo) : 0;
}

// sig x 2^exp
struct binary {
    u128 sig;
    int exp;
};

binary round_to_bits(u128 v, int exp, int bits) {
    int length = bit_length(v);
    if (length <= bits) return {v, exp};
    int shift = length - bits;
    u128 q = v >> shift, r = v & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
    if (r > half || (r == half && (q & 1) != 0)) ++q;
    if (bit_length(q) > bits) {
        q >>= 1;
        ++shift;
    }
    return {q, exp + shift};
}

// D = divisor_sig x 2^divisor_exp, from the bits 410623A2A02E7980.
constexpr uint64_t divisor_bits = 0x410623A2A02E7980;
constexpr uint64_t divisor_sig = (divisor_bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
constexpr int divisor_exp = static_cast<int>((divisor_bits >> 52) & 0x7ff) - 1075;

// The product x, as a double's significand and exponent.
binary product(uint64_t a) {
    // The quotient a / D = a x 2^k / sig x 2^(-k - exp), with k chosen so
    // that the integer quotient has exactly 64 bits.
    int k = 63 + bit_length(divisor_sig) - bit_length(a);
    u128 n = u128{a} << k;
    u128 q = n / divisor_sig;
    if (bit_length(q) < 64) {
        ++k;
        n = u128{a} << k;
        q = n / divisor_sig;
    }
    u128 r = n % divisor_sig;
    if (2 * r > divisor_sig || (2 * r == divisor_sig && (q & 1) != 0)) ++q;
    int q_exp = -k - divisor_exp;
    if (bit_length(q) > 64) {
        q >>= 1;
        ++q_exp;
    }
    binary p = round_to_bits(q * 1000, q_exp, 64);
    return round_to_bits(p.sig, p.exp, 53);
}

int64_t mag(int32_t hppp) {
    if (hppp == 0) return 0;
    uint64_t a = hppp < 0 ? uint64_t{0} - static_cast<uint64_t>(hppp) : static_cast<uint64_t>(hppp);
    binary x = product(a);
    // x + 0.5, exactly, in units of 2^f; then rounded to 53 bits and floored.
    int f = std::min(x.exp, -1);
    u128 sum = (x.sig << (x.exp - f)) + (u128{1} << (-1 - f));
    binary y = round_to_bits(sum, f, 53);
    auto floored = static_cast<int64_t>(y.exp >= 0 ? y.sig << y.exp : y.sig >> -y.exp);
    return hppp < 0 ? -floored : floored;
}

// Whether the product for hppp is, as a double, exactly k + 0.5.
bool product_is_half(int32_t hppp) {
    binary x = product(static_cast<uint64_t>(hppp));
    if (x.exp >= 0 || x.exp < -120) return false;
    u128 fraction = x.sig & ((u128{1} << -x.exp) - 1);
    return fraction == u128{1} << (-x.exp - 1);
}

}  // namespace exact

// The recipe in long double, as x86-64 carries it out in hardware: the
// reference that the integer computation must reproduce.  It compiles
// everywhere, but is compared only where long double has a 64-bit
// significand; elsewhere it rounds some hppp otherwise.
constexpr bool long_double_has_64_bits = std::numeric_limits<long double>::digits == 64;

int32_t mag_in_long_double(int32_t hppp) {
    // Each step is its own statement so that nothing is fused or reordered.
    constexpr double hppp_at_200_dpi = 181364.32821364328;
    long double quotient = static_cast<long double>(hppp) / static_cast<long double>(hppp_at_200_dpi);
    long double product = quotient * 1000.0L;
    return round_nearest(static_cast<double>(product));
}

// The hppp at which the roundings decide: the hppp nearest to the product
// k + 0.5 for every k that a 32-bit hppp reaches, and their neighbours, of
// either sign.  hppp = (k + 0.5) D / 1000 = (2k + 1) sig / z, with z = 2000
// x 2^35, walked with an exact quotient and remainder; kept are the values
// whose product lies within 2^-48 of the halfway point, relative to it.
std::vector<int32_t> near_halfway_points() {
    using exact::u128;
    const u128 sig = exact::divisor_sig;
    const u128 z = u128{2000} << -exact::divisor_exp;
    const u128 step = 2 * sig;
    const auto step_q = static_cast<uint64_t>(step / z);
    const u128 step_r = step % z;
    uint64_t q = static_cast<uint64_t>(sig / z);
    u128 r = sig % z;
    std::vector<int32_t> near_half;
    while (q < 2147483647) {
        bool below = r <= z - r;
        u128 distance = below ? r : z - r;
        uint64_t h = below ? q : q + 1;
        if (h < 2147483647 && (distance << 48) < u128{h} * z) near_half.push_back(static_cast<int32_t>(h));
        q += step_q;
        r += step_r;
        if (r >= z) {
            r -= z;
            ++q;
        }
    }
    return near_half;
}

// Every hppp that the magnification is checked at: all of -100000..100000,
// a stride through the whole 32-bit range with its ends, and the points
// near halfway.
std::vector<int32_t> checked_hppp() {
    std::vector<int32_t> all;
    for (int32_t h = -100000; h <= 100000; ++h) all.push_back(h);
    for (int64_t h = -2147483647 - 1; h <= 2147483647; h += 65521) all.push_back(static_cast<int32_t>(h));
    for (int32_t h : {2147483647, -2147483647, -2147483647 - 1}) all.push_back(h);
    for (int32_t h : near_halfway_points()) {
        for (int32_t v : {h - 1, h, h + 1}) {
            all.push_back(v);
            all.push_back(-v);
        }
    }
    return all;
}

TEST(mag_from_hppp, ExactRecipeReproducesTheDocumentedValues) {
    EXPECT_EQ(exact::mag(272046), 1500);
    EXPECT_EQ(exact::mag(181364), 1000);
    EXPECT_EQ(exact::mag(65536), 361);
    EXPECT_EQ(exact::mag(-272046), -1500);
    EXPECT_EQ(exact::divisor_exp, -35);
}

TEST(mag_from_hppp, AgreesWithExactArithmetic) {
    for (int32_t hppp : checked_hppp()) ASSERT_EQ(mag_from_hppp(hppp), exact::mag(hppp)) << "hppp " << hppp;
    EXPECT_EQ(mag_from_hppp(2146304000), 11834213) << "a product of exactly 11834212.5";
}

TEST(mag_from_hppp, AgreesWithLongDoubleWhereItHasA64BitSignificand) {
    if (!long_double_has_64_bits)
        GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits << " bits";
    for (int32_t hppp : checked_hppp()) ASSERT_EQ(mag_from_hppp(hppp), mag_in_long_double(hppp)) << "hppp " << hppp;
}

TEST(mag_from_hppp, ValuesThatDoubleArithmeticRoundsLower) {
    // Where the quotient and product are formed in plain doubles, as a long
    // double of 53 bits would, these hppp give one less.  Each is a whole
    // number of pixels per point (a multiple of 65536).
    struct mag_case {
        int32_t hppp, mag;
    };
    const mag_case cases[] = {
        {46530560, 256559},    {330956800, 1824818},  {1241907200, 6847583},
        {1405747200, 7750958}, {1521090560, 8386934}, {-1405747200, -7750958},
    };
    for (const mag_case& c : cases) {
        EXPECT_EQ(mag_from_hppp(c.hppp), c.mag) << "hppp " << c.hppp;
        volatile double quotient = c.hppp / 181364.32821364328;
        volatile double product = quotient * 1000.0;
        EXPECT_EQ(round_nearest(product), c.mag - (c.mag > 0 ? 1 : -1)) << "hppp " << c.hppp;
    }
}

TEST(mag_from_hppp, HalfwayPointsIncludeExactHalves) {
    // Products that round to exactly k + 0.5 must be among the points, or
    // the search has not found the hard cases.
    std::vector<int32_t> near_half = near_halfway_points();
    ASSERT_GT(near_half.size(), 100u);
    EXPECT_TRUE(std::any_of(near_half.begin(), near_half.end(), exact::product_is_half));
    EXPECT_TRUE(exact::product_is_half(2146304000));
}

}  // namespace
