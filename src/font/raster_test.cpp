#include "font/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>

#include "raster_probe.h"

namespace {

// The raster as a plain grid of cells, one bool a pixel: what the bit
// raster must behave like.
struct cell_model {
    std::array<std::array<bool, raster_columns>, raster_rows> cells{};

    static bool inside(int64_t m, int64_t n) {
        return m >= raster_min_m && m <= raster_max_m && n >= raster_min_n && n <= raster_max_n;
    }
    bool black(int64_t m, int64_t n) const {
        return inside(m, n) &&
               cells[static_cast<std::size_t>(n - raster_min_n)][static_cast<std::size_t>(m - raster_min_m)];
    }
    void paint(int64_t n, int64_t m, int64_t d) {
        for (int64_t c = m; c < m + d && c <= raster_max_m; ++c) {
            if (inside(c, n))
                cells[static_cast<std::size_t>(n - raster_min_n)][static_cast<std::size_t>(c - raster_min_m)] = true;
        }
    }
    int64_t first_black(int64_t n, int64_t a, int64_t b) const {
        for (int64_t c = a; c <= b; ++c) {
            if (black(c, n)) return c;
        }
        return b + 1;
    }
    int64_t last_black(int64_t n, int64_t a, int64_t b) const {
        for (int64_t c = b; c >= a; --c) {
            if (black(c, n)) return c;
        }
        return a - 1;
    }
};

// One row of the raster, columns a..b, drawn as '#' and '.'.
std::string draw(const raster& r, int64_t n, int64_t a, int64_t b) {
    std::string s;
    for (int64_t m = a; m <= b; ++m) s += is_black(r, m, n) ? '#' : '.';
    return s;
}

TEST(raster, PaintsExactlyTheRunAcrossWordBoundaries) {
    auto r = std::make_unique<raster>();
    paint_black(*r, 0, 10, 5);     // columns 10..14: bits 60..64, across the first word boundary
    paint_black(*r, 1, -50, 1);    // the leftmost column
    paint_black(*r, 1, 250, 1);    // the rightmost column
    paint_black(*r, 2, -50, 301);  // the whole row
    EXPECT_EQ(draw(*r, 0, 8, 16), "..#####..");
    EXPECT_EQ(draw(*r, 1, -51, -49), ".#.");
    EXPECT_EQ(draw(*r, 1, 249, 251), ".#.");
    EXPECT_EQ(draw(*r, 2, -50, 250), std::string(301, '#'));
    EXPECT_EQ(draw(*r, 3, -50, 250), std::string(301, '.'));
}

TEST(raster, DropsEverythingOutsideTheRaster) {
    auto r = std::make_unique<raster>();
    paint_black(*r, -71, 0, 10);
    paint_black(*r, 149, 0, 10);
    paint_black(*r, int64_t{-2147483647} - 1, 0, 10);
    paint_black(*r, int64_t{1} << 40, 0, 10);
    paint_black(*r, 0, 251, 100);               // wholly right of the raster
    paint_black(*r, 0, -100, 0);                // a run of length 0
    paint_black(*r, 1, -60, 12);                // clipped on the left: columns -50, -49
    paint_black(*r, 2, 245, int64_t{1} << 40);  // clipped on the right: 245..250
    for (int64_t n = raster_min_n; n <= raster_max_n; ++n) {
        std::string row = draw(*r, n, -50, 250);
        std::string want(301, '.');
        if (n == 1) want[0] = want[1] = '#';
        if (n == 2) want.replace(295, 6, "######");
        EXPECT_EQ(row, want) << "row " << n;
    }
    EXPECT_FALSE(is_black(*r, 0, -71));
    EXPECT_FALSE(is_black(*r, 251, 2));
}

// At the default origin and at origins further right, as the painter sets
// them to its character's left column: the columns left of the origin are
// not kept, so the model is given only the pixels from the origin on.
TEST(raster, AgreesWithAPlainGridOfCells) {
    for (int64_t origin : {int64_t{raster_min_m}, int64_t{0}, int64_t{61}, int64_t{raster_max_m}}) {
        SCOPED_TRACE("origin " + std::to_string(origin));
        std::mt19937 rng(20240611);
        auto r = std::make_unique<raster>();
        set_origin(*r, origin);
        auto model = std::make_unique<cell_model>();
        std::uniform_int_distribution<int64_t> row(-80, 158), column(-70, 270), length(0, 80);
        for (int i = 0; i < 3000; ++i) {
            int64_t n = row(rng), m = column(rng), d = i % 50 == 0 ? 400 : length(rng);
            paint_black(*r, n, m, d);
            int64_t kept = std::max(m, origin);
            model->paint(n, kept, d - (kept - m));
        }
        for (int64_t n = raster_min_n - 2; n <= raster_max_n + 2; ++n) {
            for (int64_t m = raster_min_m - 2; m <= raster_max_m + 2; ++m) {
                ASSERT_EQ(is_black(*r, m, n), model->black(m, n)) << "pixel (" << m << ", " << n << ")";
            }
        }
        std::uniform_int_distribution<int64_t> inner_column(raster_min_m, raster_max_m),
            kept_column(origin, raster_max_m);
        for (int i = 0; i < 5000; ++i) {
            int64_t n = row(rng);
            int64_t a = inner_column(rng), b = inner_column(rng);
            if (a > b) std::swap(a, b);
            ASSERT_EQ(first_black(*r, n, a, b), model->first_black(n, a, b)) << "row " << n << ", " << a << ".." << b;
            ASSERT_EQ(last_black(*r, n, a, b), model->last_black(n, a, b)) << "row " << n << ", " << a << ".." << b;
        }
        // 32 pixels from any column kept, the first in the top bit; columns
        // beyond the raster read as white.
        for (int64_t n = raster_min_n; n <= raster_max_n; n += 7) {
            for (int64_t m = origin; m <= raster_max_m; ++m) {
                uint32_t want = 0;
                for (int k = 0; k < 32; ++k) {
                    if (model->black(m + k, n)) want |= uint32_t{1} << (31 - k);
                }
                ASSERT_EQ(row_bits(*r, n, m), want) << "row " << n << " from column " << m;
            }
        }
        // The union of rows in columns a .. b is black wherever any of the
        // rows is; the words wholly outside a .. b stay 0.
        for (int i = 0; i < 200; ++i) {
            int64_t a = kept_column(rng), b = kept_column(rng);
            if (a > b) std::swap(a, b);
            int64_t lo = std::uniform_int_distribution<int64_t>(raster_min_n, raster_max_n)(rng);
            int64_t hi = std::min<int64_t>(raster_max_n, lo + i % 40);
            pixel_row u = rows_union(*r, lo, hi, a, b);
            for (int64_t m = a; m <= b; ++m) {
                bool any = false;
                for (int64_t n = lo; n <= hi; ++n) any = any || model->black(m, n);
                ASSERT_EQ(first_black_in(u.data(), origin, m, m) == m, any)
                    << "column " << m << ", rows " << lo << ".." << hi;
            }
            for (std::size_t w = 0; w < u.size(); ++w) {
                auto first_column = static_cast<int64_t>(64 * w) + origin;
                if (first_column + 63 < a || first_column > b) {
                    ASSERT_EQ(u[w], 0u) << "word " << w;
                }
            }
        }
    }
}

}  // namespace
