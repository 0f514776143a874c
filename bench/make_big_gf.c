/* make_big_gf: writes a large, valid GF font for the benchmark.
 *
 *   make_big_gf OUT.gf [MIN-BYTES [CODES]]
 *
 * The file holds rounds of the 128 character codes 0..127, each round
 * painting every code once more, until it is at least MIN-BYTES long
 * (default 60,000,000).  A round's characters differ from the previous
 * round's, so nothing is a copy.  Every character is a real glyph (rings,
 * stems, bars and diagonals of code-dependent size, some with descenders and
 * negative left offsets) painted the way METAFONT paints: the tight box,
 * boc1 where its bytes can hold the box and boc elsewhere, new_row_k, skip0
 * and skip1 between rows, paint commands of the shortest form.  Between the
 * characters stand specials of printable text (xxx1, xxx2, and a long xxx3
 * once a round), yyy and no_op commands.  The postamble lists every code
 * once, pointing at its last character, and the boc back pointers chain the
 * earlier ones; a repeated code carries the round in the upper half of its
 * 32-bit code (an extension, in GF terms), which leaves the code's low 16
 * bits, and its value modulo 256, the same.
 *
 * With MIN-BYTES 0 the file holds a single round.  CODES (1..128, default
 * 128) paints only the codes 0..CODES-1, without the long special: with
 * MIN-BYTES 0 and CODES 1 the file is a font of one character, a few hundred
 * bytes long.
 *
 * It writes its own bytes rather than through the tests' GF writer
 * (tests/helpers/gf_builder.h): that writer is C++ and paints from rows
 * with skip0 between them, where this file paints as METAFONT does and
 * must stay byte for byte what the table in bench/README.md was measured
 * on; bench/run.sh builds it with cc beside the other tools.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    op_paint1 = 64, op_paint2 = 65, op_boc = 67, op_boc1 = 68, op_eoc = 69,
    op_skip0 = 70, op_skip1 = 71, op_new_row_0 = 74, op_xxx1 = 239,
    op_xxx2 = 240, op_xxx3 = 241, op_yyy = 243, op_no_op = 244,
    op_char_loc0 = 246, op_pre = 247, op_post = 248, op_post_post = 249
};

#define MAX_W 110
#define MAX_H 130

static FILE *out;
static int64_t pos; /* bytes written so far: the position of the next */

static void u8(int v) {
    putc_unlocked(v & 0xff, out);
    ++pos;
}
static void u16(int v) { u8(v >> 8); u8(v); }
static void u24(int v) { u8(v >> 16); u8(v >> 8); u8(v); }
static void s32(int64_t v) {
    uint32_t u = (uint32_t)v;
    u8((int)(u >> 24)); u8((int)(u >> 16)); u8((int)(u >> 8)); u8((int)u);
}

static void paint(int d) {
    if (d < 64) {
        u8(d);
    } else if (d < 256) {
        u8(op_paint1); u8(d);
    } else {
        u8(op_paint2); u16(d);
    }
}

static void skip(int blank_rows) {
    if (blank_rows == 0) {
        u8(op_skip0);
    } else {
        u8(op_skip1); u8(blank_rows);
    }
}

/* A special of `length` printable bytes. */
static void special(int length, unsigned seed) {
    static const char words[] =
        "title benchmark glyph; fontid=BENCH; coding scheme TEX TEXT; "
        "identifier CMBENCH; the quick brown fox jumps over the lazy dog. ";
    if (length < 256) {
        u8(op_xxx1); u8(length);
    } else if (length < 65536) {
        u8(op_xxx2); u16(length);
    } else {
        u8(op_xxx3); u24(length);
    }
    size_t k = seed % (sizeof words - 1);
    for (int i = 0; i < length; ++i) {
        u8(words[k]);
        if (++k == sizeof words - 1) k = 0;
    }
}

/* One glyph's pixels, row 0 at the top. */
static unsigned char bitmap[MAX_H][MAX_W];

struct glyph {
    int width, height;   /* of the drawing area */
    int left, depth;     /* columns left of the reference point, rows below it */
    int min_m, max_m, min_n, max_n; /* the tight box, after drawing */
};

static void draw(struct glyph *g, int code, int round) {
    int v = round % 16;
    int w = 8 + (code * 37 + v * 5) % 90;
    int h = 10 + (code * 53 + v * 7) % 110;
    int t = 2 + (code + v) % 6; /* stroke thickness */
    g->width = w;
    g->height = h;
    g->left = (code % 9) - 4;
    g->depth = (code % 4 == 1) ? (code * 11 + v) % 30 : 0;
    memset(bitmap, 0, sizeof bitmap);

    /* An elliptic ring, tested in doubled coordinates so that the centre may
     * fall between pixels. */
    int64_t a = w, b = h;                      /* doubled outer radii */
    int64_t ia = w - 2 * t, ib = h - 2 * t;    /* doubled inner radii */
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
            int outer = dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
            int inner = ia > 0 && ib > 0 &&
                        dx * dx * ib * ib + dy * dy * ia * ia < ia * ia * ib * ib;
            if (outer && !inner) bitmap[y][x] = 1;
        }
    }
    if (code % 3 == 0) { /* a stem on the left */
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < t && x < w; ++x) bitmap[y][x] = 1;
    }
    if (code % 5 == 1) { /* a diagonal */
        for (int y = 0; y < h; ++y) {
            int c = (h - 1 - y) * (w - 1) / (h > 1 ? h - 1 : 1);
            for (int x = c - t / 2; x <= c + t / 2; ++x)
                if (x >= 0 && x < w) bitmap[y][x] = 1;
        }
    }
    if (code % 4 == 2) { /* a bar across the middle with blank rows around it */
        int mid = h / 2;
        for (int y = mid - t - 2; y <= mid + t + 2; ++y)
            if (y >= 0 && y < h) memset(bitmap[y], 0, (size_t)w);
        for (int y = mid - t / 2; y <= mid + t / 2; ++y)
            if (y >= 0 && y < h) memset(bitmap[y], 1, (size_t)w);
    }
    if (code % 7 == 3) { /* a dot above, two blank rows over the ring */
        for (int y = 0; y < 3 && y < h; ++y) memset(bitmap[y], 0, (size_t)w);
        if (h > 0) memset(bitmap[0], 1, (size_t)(t < w ? t : w));
    }

    int top = -1, bottom = -1, lo = w, hi = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!bitmap[y][x]) continue;
            if (top < 0) top = y;
            bottom = y;
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
    }
    if (top < 0) { /* never happens with these shapes; keep one pixel */
        bitmap[0][0] = 1;
        top = bottom = lo = hi = 0;
    }
    /* Column x of the drawing is m = x - left; row y is n = h - 1 - depth - y.
     * As in METAFONT's files, max_m is the column just right of the last
     * black one (where the painting of a row may end), and min_n and max_n
     * are the bottom and top rows. */
    g->min_m = lo - g->left;
    g->max_m = hi - g->left + 1;
    g->max_n = h - 1 - g->depth - top;
    g->min_n = h - 1 - g->depth - bottom;
}

/* Paints the glyph's rows top..bottom within columns of the tight box. */
static void paint_glyph(const struct glyph *g) {
    int x0 = g->min_m + g->left;
    int x1 = g->max_m - 1 + g->left;
    int top = g->height - 1 - g->depth - g->max_n;
    int bottom = g->height - 1 - g->depth - g->min_n;
    int blank = 0; /* blank rows since the last painted row */
    int first = 1;
    for (int y = top; y <= bottom; ++y) {
        int x = x0;
        while (x <= x1 && !bitmap[y][x]) ++x;
        if (x > x1) { /* a blank row */
            ++blank;
            continue;
        }
        int white = x - x0;
        if (first) {
            paint(white);
        } else if (blank == 0 && white <= 164) {
            u8(op_new_row_0 + white);
        } else {
            skip(blank);
            paint(white);
        }
        first = 0;
        blank = 0;
        /* Now at x, black: alternate runs up to the last black pixel. */
        for (;;) {
            int start = x;
            while (x <= x1 && bitmap[y][x]) ++x;
            paint(x - start); /* black */
            start = x;
            while (x <= x1 && !bitmap[y][x]) ++x;
            if (x > x1) break;
            paint(x - start); /* white */
        }
    }
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: make_big_gf OUT.gf [MIN-BYTES [CODES]]\n");
        return 2;
    }
    int64_t target = argc >= 3 ? strtoll(argv[2], NULL, 10) : 60000000;
    int codes = argc >= 4 ? atoi(argv[3]) : 128;
    if (codes < 1 || codes > 128) {
        fprintf(stderr, "make_big_gf: CODES must lie in 1..128\n");
        return 2;
    }
    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 16];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    const char comment[] = " benchmark font: 128 codes repeated, with specials";
    u8(op_pre); u8(131); u8((int)strlen(comment));
    for (const char *c = comment; *c; ++c) u8(*c);

    /* 300 pixels per inch, design size 10 pt: 41.51 pixels to the design size. */
    const int32_t design_size = 10 << 20;
    const int32_t hppp = 272046;
    const double pixels_per_design_size = 10.0 * 300.0 / 72.27;

    int64_t last_boc[128];
    int escapement[128];
    for (int c = 0; c < 128; ++c) last_boc[c] = -1;
    int font_min_m = 1 << 30, font_max_m = -(1 << 30);
    int font_min_n = 1 << 30, font_max_n = -(1 << 30);
    int64_t special_bytes = 0, chars = 0;

    for (int round = 0; round == 0 || pos < target; ++round) {
        for (int code = 0; code < codes; ++code) {
            /* A character begins with the specials before its boc: that is
             * where its locator and the next back pointer point. */
            int64_t here = pos, before = pos;
            if (code == 0 && codes == 128) {
                special(12000 + round % 1000, (unsigned)round); /* a long one */
                u8(op_yyy); s32((int64_t)round * 65536);
            }
            special(16 + (code * 131 + round * 17) % 400, (unsigned)(code + round));
            if (code % 8 == 0) { u8(op_yyy); s32(code); }
            if (code % 16 == 5) u8(op_no_op);
            special_bytes += pos - before;

            struct glyph g;
            draw(&g, code, round);
            int del_m = g.max_m - g.min_m, del_n = g.max_n - g.min_n;
            /* boc1 where it can hold the box and there is no earlier
             * character of the code to point back to, as METAFONT writes it.
             * Later rounds carry the round in the code's upper half. */
            if (round == 0 && g.max_m >= 0 && g.max_m < 256 && del_m < 256 &&
                g.max_n >= 0 && g.max_n < 256 && del_n < 256) {
                u8(op_boc1); u8(code); u8(del_m); u8(g.max_m); u8(del_n); u8(g.max_n);
            } else {
                u8(op_boc);
                s32((int64_t)code + (int64_t)(round % 32768) * 65536);
                s32(last_boc[code]);
                s32(g.min_m); s32(g.max_m); s32(g.min_n); s32(g.max_n);
            }
            paint_glyph(&g);
            u8(op_eoc);
            last_boc[code] = here;
            escapement[code] = g.width + 2;
            ++chars;
            if (g.min_m < font_min_m) font_min_m = g.min_m;
            if (g.max_m > font_max_m) font_max_m = g.max_m;
            if (g.min_n < font_min_n) font_min_n = g.min_n;
            if (g.max_n > font_max_n) font_max_n = g.max_n;
        }
    }

    int64_t post_at = pos;
    u8(op_post);
    s32(post_at); /* as METAFONT writes it: the byte after the last eoc */
    s32(design_size);
    s32(0x51AB0C11); /* check sum */
    s32(hppp); s32(hppp);
    s32(font_min_m); s32(font_max_m); s32(font_min_n); s32(font_max_n);
    for (int c = 0; c < codes; ++c) {
        int dm = escapement[c];
        int64_t width = (int64_t)((double)dm / pixels_per_design_size * (1 << 20) + 0.5);
        u8(op_char_loc0); u8(c); u8(dm); s32(width); s32(last_boc[c]);
    }
    u8(op_post_post);
    s32(post_at);
    u8(131);
    int signature = 4;
    while ((pos + signature) % 4 != 0) ++signature;
    for (int i = 0; i < signature; ++i) u8(223);

    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    fprintf(stderr, "%s: %lld bytes, %lld characters, %lld bytes of specials\n",
            argv[1], (long long)pos, (long long)chars, (long long)special_bytes);
    return 0;
}
