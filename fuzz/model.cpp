#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/helpers/black_box.h"

namespace {

struct failed {};  // any fatal error: the run ends with status 1

// The GF file as the converter's reader sees it: a window holding the next
// byte, read one step ahead.  At the end the window keeps the byte it held;
// read_u8 then yields 0 and consumes nothing, while the wider reads take
// the stale window byte again for every missing byte.
struct reader {
    const uint8_t* data;
    int64_t size;
    int64_t next = 0;  // the byte the stream reads next
    bool eof = false;
    uint8_t window = 0;
    int64_t pos = 0;  // bytes consumed

    void get() {
        if (eof) return;
        if (next >= 0 && next < size) {
            window = data[next++];
        } else {
            eof = true;
        }
    }
    void seek(int64_t k) {
        eof = false;
        next = k < 0 ? size : k;
        get();
        pos = k;
    }
    int64_t u8() {
        if (eof) return 0;
        uint8_t b = window;
        get();
        ++pos;
        return b;
    }
    // d calls of u8, their bytes dropped: the window byte and the bytes
    // after it are consumed up to the end, which keeps the last of them.
    void skip(int64_t d) {
        if (eof || d <= 0) return;
        int64_t left = size - next + 1;  // the window byte and the rest
        if (d < left) {
            next += d;
            window = data[next - 1];
            pos += d;
        } else {
            window = data[size - 1];
            next = size;
            eof = true;
            pos += left;
        }
    }
    uint32_t take() {
        uint8_t b = window;
        get();
        return b;
    }
    int64_t u16() {
        uint32_t v = take() << 8;
        v |= take();
        pos += 2;
        return v;
    }
    int64_t u24() {
        uint32_t v = take() << 16;
        v |= take() << 8;
        v |= take();
        pos += 3;
        return v;
    }
    int64_t s32() {
        uint32_t v = take() << 24;
        v |= take() << 16;
        v |= take() << 8;
        v |= take();
        pos += 4;
        return static_cast<int32_t>(v);
    }
    int64_t first_param(int op) {
        if (op < 64) return op;
        if (op >= 74 && op <= 238) return op - 74;
        switch (op) {
            case 64:
            case 71:
            case 239:
            case 245:
            case 246:
                return u8();
            case 65:
            case 72:
            case 240:
                return u16();
            case 66:
            case 73:
            case 241:
                return u24();
            case 242:
            case 243:
                return s32();
            default:
                return 0;
        }
    }
};

struct entry {
    int64_t width = 0, height = 0, x_offset = 0, y_offset = 0, raster_ptr = 0, tfm_width = 0;
};

// The PXL file's bytes, each held against the converter's file as it is
// written instead of kept: a large font's file can take hundreds of
// megabytes.
struct writer {
    const uint8_t* against;
    std::size_t against_size;
    std::size_t size = 0;
    std::size_t first_difference = SIZE_MAX;

    void byte(int64_t b) {
        if (first_difference == SIZE_MAX && (size >= against_size || against[size] != static_cast<uint8_t>(b & 0xff))) {
            first_difference = size;
        }
        ++size;
    }
    void bytes(const std::vector<uint8_t>& v) {
        if (first_difference == SIZE_MAX &&
            (size + v.size() > against_size || (!v.empty() && std::memcmp(against + size, v.data(), v.size()) != 0))) {
            for (std::size_t i = 0; first_difference == SIZE_MAX; ++i) {
                if (i == v.size() || size + i >= against_size || against[size + i] != v[i]) first_difference = size + i;
            }
        }
        size += v.size();
    }
    void half(int64_t v) {
        if (v < 0) v += 65536;
        byte(v / 256);
        byte(v % 256);
    }
    void word(int64_t v) {
        auto u = static_cast<uint32_t>(v);
        byte(u >> 24);
        byte(u >> 16);
        byte(u >> 8);
        byte(u);
    }
};

constexpr int64_t left = -50, right = 250, bottom = -70, top = 148;
constexpr int64_t columns = right - left + 1;

struct raster {
    std::vector<uint8_t> cells = std::vector<uint8_t>((top - bottom + 1) * columns, 0);
    std::vector<std::size_t> painted;

    static bool inside(int64_t m, int64_t n) { return m >= left && m <= right && n >= bottom && n <= top; }
    static std::size_t at(int64_t m, int64_t n) {
        return static_cast<std::size_t>((n - bottom) * columns + (m - left));
    }
    void clear() {
        for (std::size_t i : painted) cells[i] = 0;
        painted.clear();
    }
    void set(int64_t m, int64_t n) {
        if (!inside(m, n)) return;
        cells[at(m, n)] = 1;
        painted.push_back(at(m, n));
    }
    bool black(int64_t m, int64_t n) const { return inside(m, n) && cells[at(m, n)] != 0; }
};

// The magnification, 1000 hppp / h200, where h200 is 65536 x 200 / 72.27
// taken as the nearest double, worked out as a machine whose long double has
// a 64-bit significand works it out: the quotient rounded to 64 significant
// bits, its product with 1000 rounded to 64 bits, that rounded to a
// double's 53, and then floor(x + 0.5) with the sum itself rounded to 53
// bits (all to nearest, ties to even; halves away from zero).  Here every
// value is an exact rational and every rounding is spelled out, so the
// result is the same on every machine.
__extension__ typedef unsigned __int128 u128;

int bit_count(u128 v) {
    int n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// sig x 2^exp
struct dyadic {
    u128 sig = 0;
    int exp = 0;
};

// num / den x 2^scale (num, den > 0) rounded to `bits` significant bits.
dyadic round_to(u128 num, u128 den, int scale, int bits) {
    // The first guess at the exponent is off by at most one either way.
    int t = bit_count(num) - bit_count(den) - bits;
    for (;;) {
        u128 n = t < 0 ? num << -t : num;
        u128 d = t > 0 ? den << t : den;
        u128 q = n / d, r = n % d;
        if (bit_count(q) > bits) {
            ++t;
        } else if (bit_count(q) < bits) {
            --t;
        } else {
            if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
            if (bit_count(q) > bits) {  // rounded up to the next power of two
                q >>= 1;
                ++t;
            }
            return {q, t + scale};
        }
    }
}

int32_t mag_of(int32_t hppp) {
    if (hppp == 0) return 0;
    int h200_exp;
    double h200_fraction = std::frexp(181364.32821364328, &h200_exp);
    auto h200 = static_cast<u128>(std::ldexp(h200_fraction, 53));  // h200 = that x 2^(h200_exp - 53)
    u128 a = hppp < 0 ? -static_cast<int64_t>(hppp) : hppp;

    dyadic quotient = round_to(a, h200, 53 - h200_exp, 64);
    dyadic product = round_to(quotient.sig * 1000, 1, quotient.exp, 64);
    dyadic x = round_to(product.sig, 1, product.exp, 53);
    // x + 1/2 over the denominator 2^-scale.
    int scale = std::min(x.exp, -1);
    dyadic sum = round_to((x.sig << (x.exp - scale)) + (u128{1} << (-1 - scale)), 1, scale, 53);
    auto whole = static_cast<int64_t>(sum.exp >= 0 ? sum.sig << sum.exp : sum.sig >> -sum.exp);
    return static_cast<int32_t>(hppp < 0 ? -whole : whole);
}

struct font {
    int64_t post_pos = 0;  // where the postamble's post stands
    int64_t design_size = 0, check_sum = 0, mag = 0;
    entry table[128];
};

void postamble(reader& r, font& f) {
    int64_t p = r.size - 4;
    if (p < 0) throw failed{};
    while (p >= 1 && r.data[p] == 223) --p;
    if (p == 0 || r.data[p] != 131) throw failed{};
    int64_t pointer_pos = p - 4;
    if (pointer_pos < 0) throw failed{};  // whatever the pointer reads as, it is out of range
    r.seek(pointer_pos);
    int64_t q = r.s32();
    if (q < 0 || q > pointer_pos) throw failed{};
    r.seek(q);
    if (r.u8() != 248) throw failed{};
    f.post_pos = q;

    r.s32();
    f.design_size = r.s32();
    f.check_sum = r.s32();
    int64_t hppp = r.s32();
    r.s32();  // vppp
    f.mag = mag_of(static_cast<int32_t>(hppp));
    for (int i = 0; i < 4; ++i) r.s32();  // the font's box
    for (;;) {
        int64_t op = r.u8();
        if (op == 245 || op == 246) {
            int64_t c = r.first_param(static_cast<int>(op));
            if (c > 127) throw failed{};
            if (op == 246) {
                r.u8();
            } else {
                r.s32();
                r.s32();
            }
            f.table[c].tfm_width = r.s32();
            r.s32();
        } else if (op != 244) {
            break;
        }
    }
    r.s32();
    r.u8();
    while (!r.eof) {
        if (r.u8() != 223) break;
    }
    if (!r.eof) throw failed{};
}

// The directory entry and the rows of a character of the box min_m..max_m
// x min_n..max_n whose black pixels lie in the box of `b`, with `rows` the
// raster's bytes; no black pixel: width 0, rows up to max_n.  A large
// character must fit the directory's 16-bit fields.
void put_character(int64_t code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n, const black_box& b,
                   const std::vector<uint8_t>& rows, bool large, font& f, writer& w) {
    if (b.empty) {
        if (min_n <= max_n) min_n = max_n + 1;
        min_m = max_m + 1;
    } else {
        min_m = b.min_m;
        max_m = b.max_m;
        min_n = b.min_n;
        max_n = b.max_n;
    }
    int64_t width = max_m - min_m + 1, height = max_n - min_n + 1;
    if (large) {
        if (width > 65535 || height < 0 || height > 65535) throw failed{};
        if (-min_m < -32768 || -min_m > 32767 || max_n < -32768 || max_n > 32767) throw failed{};
    }
    entry& e = f.table[code];
    e.width = width;
    e.height = height;
    e.x_offset = -min_m;
    e.y_offset = max_n;
    e.raster_ptr = static_cast<int64_t>(w.size / 4);
    w.bytes(rows);
}

// A run of black pixels: row n, columns from..to.
struct black_run {
    int64_t n, from, to;
};

// The smallest box around the runs, and its rows, top row first, each in
// whole 32-bit words, as bytes with the leftmost pixel in the high bit: a
// cost of the runs and of the bytes written, whatever the box's area.
void pack(const std::vector<black_run>& runs, black_box& black, std::vector<uint8_t>& rows) {
    black = {};
    for (const black_run& r : runs) {
        if (black.empty) {
            black = {false, r.from, r.to, r.n, r.n, {}};
        } else {
            black.min_m = std::min(black.min_m, r.from);
            black.max_m = std::max(black.max_m, r.to);
            black.min_n = std::min(black.min_n, r.n);
            black.max_n = std::max(black.max_n, r.n);
        }
    }
    rows.clear();
    if (black.empty) return;
    int64_t row_bytes = (black.max_m - black.min_m + 32) / 32 * 4;
    rows.assign(static_cast<std::size_t>(row_bytes * (black.max_n - black.min_n + 1)), 0);
    for (const black_run& r : runs) {
        int64_t row = (black.max_n - r.n) * row_bytes, a = r.from - black.min_m, z = r.to - black.min_m;
        for (int64_t k = a / 8; k <= z / 8; ++k) {
            int64_t first = std::max(a - 8 * k, int64_t{0}), last = std::min(z - 8 * k, int64_t{7});
            rows[static_cast<std::size_t>(row + k)] |= static_cast<uint8_t>((0xffu >> first) & (0xffu << (7 - last)));
        }
    }
}

// The runs of the character in hand and its packed rows, kept from one
// character to the next.
std::vector<black_run> runs;
std::vector<uint8_t> rows;

void encode(int64_t code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n, const raster& ras, font& f,
            writer& w) {
    // The black pixels inside the given box, looked for among the pixels
    // painted, each a run of one, each checked in the raster itself.
    runs.clear();
    for (std::size_t i : ras.painted) {
        int64_t m = static_cast<int64_t>(i) % columns + left, n = static_cast<int64_t>(i) / columns + bottom;
        if (m < min_m || m > max_m || n < min_n || n > max_n || !ras.black(m, n)) continue;
        runs.push_back({n, m, m});
    }
    black_box b;
    pack(runs, b, rows);
    put_character(code, min_m, max_m, min_n, max_n, b, rows, false, f, w);
}

// A character beyond the fixed raster, converted with --large-characters:
// its box alone, its black pixels kept as the runs painted inside it, so
// that neither a box of millions of pixels nor one whose black pixels lie
// far apart costs more than its runs and the rows it writes; its right
// edge column 250 for a box that ends there or further left, else the
// column after the box.
struct large_box {
    int64_t min_m, max_m, min_n, max_n, edge;

    // The pixels of the run of d from column m in row n that lie in the box.
    void paint(int64_t m, int64_t d, int64_t n) const {
        int64_t from = std::max(m, min_m), to = std::min(m + d - 1, max_m);
        if (n >= min_n && n <= max_n && from <= to) runs.push_back({n, from, to});
    }
};

// Takes the box, or fails when its raster (rows and one more, each in
// whole 64-pixel words) would hold more than 2^24 pixels.
large_box take_large(int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n) {
    large_box b{min_m, max_m, min_n, max_n, max_m <= right ? right : max_m + 1};
    int64_t width = max_m - min_m + 1, height = max_n - min_n + 1;
    if (width > 0 && height > 0) {
        if (height >= (int64_t{1} << 24) || (height + 1) * ((width + 63) / 64) * 64 > (int64_t{1} << 24)) {
            throw failed{};
        }
    }
    runs.clear();
    return b;
}

void encode_large(int64_t code, const large_box& b, font& f, writer& w) {
    black_box black;
    pack(runs, black, rows);
    put_character(code, b.min_m, b.max_m, b.min_n, b.max_n, black, rows, true, f, w);
}

void character(reader& r, int op, raster& ras, font& f, writer& w, bool large) {
    int64_t code, min_m, max_m, min_n, max_n;
    if (op == 68) {
        code = r.u8();
        int64_t del_m = r.u8();
        max_m = r.u8();
        min_m = max_m - del_m;
        int64_t del_n = r.u8();
        max_n = r.u8();
        min_n = max_n - del_n;
    } else {
        r.u16();
        code = r.u16();
        r.s32();
        min_m = r.s32();
        max_m = r.s32();
        min_n = r.s32();
        max_n = r.s32();
    }
    if (code > 127) throw failed{};
    const bool beyond = min_m < left || max_m > right || min_n < bottom || max_n > top;
    if (beyond && !large) throw failed{};
    large_box b{};
    if (beyond) b = take_large(min_m, max_m, min_n, max_n);
    ras.clear();
    int64_t m = min_m, n = max_n;
    int color = 0;
    for (;;) {
        int cmd = static_cast<int>(r.u8());
        int64_t d = r.first_param(cmd);
        if (r.eof) throw failed{};
        if (cmd <= 66) {
            if (beyond) {
                // Only the pixels of the box are kept.
                if (m + d <= b.edge && color == 1) b.paint(m, d, n);
            } else if (m + d <= right && color == 1) {
                for (int64_t i = 0; i < d; ++i) ras.set(m + i, n);
            }
            m += d;
            color = 1 - color;
        } else if (cmd >= 70 && cmd <= 73) {
            n -= d + 1;
            m = min_m;
            color = 0;
        } else if (cmd >= 74 && cmd <= 238) {
            n -= 1;
            m = min_m + d;
            color = 1;
        } else if (cmd == 69) {
            if (beyond) {
                encode_large(code, b, f, w);
            } else {
                encode(code, min_m, max_m, min_n, max_n, ras, f, w);
            }
            return;
        } else if (cmd == 67 || cmd == 68 || cmd == 247 || cmd == 248 || cmd == 249) {
            throw failed{};
        } else if (cmd >= 239 && cmd <= 242) {
            r.skip(d);
        }
        // yyy, no_op, char_loc, char_loc0 and 250..255 change nothing.
    }
}

}  // namespace

model_result model_conversion(const uint8_t* data, std::size_t size, const uint8_t* pxl, std::size_t pxl_size,
                              bool large) {
    model_result result;
    reader r{data, static_cast<int64_t>(size)};
    font f;
    try {
        postamble(r, f);
        r.seek(0);
        if (r.u8() != 247) throw failed{};
        r.u8();
        for (int64_t k = r.u8(); k > 0; --k) r.u8();
        writer w{pxl, pxl_size};
        w.word(1001);
        // One raster for every run of the process: each character clears
        // what the one before it painted, so it starts white all the same.
        static raster ras;
        for (;;) {
            int64_t at = r.pos;
            int op = static_cast<int>(r.u8());
            int64_t d = r.first_param(op);
            if (r.eof) throw failed{};
            if (op == 248) {
                if (at != f.post_pos) throw failed{};  // another font's post
                break;
            }
            if (op == 67 || op == 68) {
                character(r, op, ras, f, w, large);
            } else if (op >= 239 && op <= 242) {
                r.skip(d);
            } else if (op != 243 && op != 244) {
                throw failed{};
            }
        }
        int64_t dir_ptr = static_cast<int64_t>(w.size / 4);
        for (const entry& e : f.table) {
            w.half(e.width);
            w.half(e.height);
            w.half(e.x_offset);
            w.half(e.y_offset);
            w.word(e.raster_ptr);
            w.word(e.tfm_width);
        }
        w.word(f.check_sum);
        w.word(f.mag);
        w.word(f.design_size);
        w.word(dir_ptr);
        w.word(1001);
        result.status = 0;
        result.size = w.size;
        result.first_difference = w.first_difference != SIZE_MAX ? w.first_difference
                                  : w.size != pxl_size           ? std::min(w.size, pxl_size)
                                                                 : SIZE_MAX;
    } catch (const failed&) {
        result.status = 1;
    }
    return result;
}
