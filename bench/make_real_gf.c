/* make_real_gf: writes a large GF font for the benchmark from the characters
 * of real METAFONT fonts.
 *
 *   make_real_gf OUT.gf MIN-BYTES IN.gf [IN.gf...]
 *
 * The file holds rounds of the character codes 0..127, each round taking
 * every code that its input font holds once more, until the file is at least
 * MIN-BYTES long (with MIN-BYTES 0, a single round).  Round r takes its
 * characters from input r modulo the number of inputs, so that several fonts
 * of one resolution give rounds that differ.  A character's bytes after its
 * boc, up to and including its eoc (paint commands, skips, new rows and any
 * specials METAFONT put inside it), are copied as METAFONT wrote them; its
 * boc is written in the long form, which alone holds a back pointer to the
 * previous character of the same code (-1 for the first).  The preamble's
 * comment and the postamble's design size, check sum and pixel ratios come
 * from the first input; the postamble's box holds every input's box, and its
 * char_loc for a code repeats the locator of the input whose character comes
 * last, pointing at that last boc.  The inputs are expected to share a design
 * size and a resolution (Computer Modern at 10 pt, say).
 *
 * Prints the file's size, the number of characters and their mean size in
 * bytes (from boc to eoc) on standard error.
 *
 * It copies METAFONT's own commands, which the tests' GF writer
 * (tests/helpers/gf_builder.h) would only pass through as raw bytes, so it
 * keeps its own few writes; bench/run.sh builds it with cc beside the
 * other tools.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    op_paint1 = 64, op_paint3 = 66, op_boc = 67, op_boc1 = 68, op_eoc = 69,
    op_skip0 = 70, op_skip1 = 71, op_skip3 = 73, op_new_row_0 = 74,
    op_new_row_164 = 238, op_xxx1 = 239, op_xxx4 = 242, op_yyy = 243,
    op_no_op = 244, op_char_loc = 245, op_char_loc0 = 246, op_pre = 247,
    op_post = 248, op_post_post = 249, gf_id = 131
};

#define CODES 128

/* A character of an input: its box and the bytes after its boc. */
struct character {
    int32_t min_m, max_m, min_n, max_n;
    const unsigned char *body; /* from the first command after boc to eoc */
    size_t body_length;
};

/* An input font, read whole. */
struct font {
    const char *name;
    unsigned char *bytes;
    size_t size;
    struct character chars[CODES];
    int present[CODES];
    /* The locator of each code: char_loc's dx, dy and width, or char_loc0's
     * dm (dx = 65536 * dm, dy = 0). */
    int32_t dx[CODES], dy[CODES], width[CODES];
    int located[CODES];
    int32_t design_size, check_sum, hppp, vppp;
    int32_t min_m, max_m, min_n, max_n;
    const unsigned char *comment;
    int comment_length;
};

static void fail(const char *name, const char *what) {
    fprintf(stderr, "make_real_gf: %s: %s\n", name, what);
    exit(1);
}

static uint32_t be(const unsigned char *p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}
static int32_t s32_at(const unsigned char *p) { return (int32_t)be(p, 4); }

/* The length of the command at p (at most `left` bytes remain), 0 where it
 * runs past the end of the file or is not a command inside a character or
 * between characters. */
static size_t command_length(const unsigned char *p, size_t left) {
    int op = p[0];
    size_t n;
    if (op < op_paint1 || (op >= op_new_row_0 && op <= op_new_row_164) ||
        op == op_eoc || op == op_skip0 || op == op_no_op) {
        n = 1;
    } else if (op <= op_paint3) {
        n = 1 + (size_t)(op - op_paint1 + 1);
    } else if (op >= op_skip1 && op <= op_skip3) {
        n = 1 + (size_t)(op - op_skip1 + 1);
    } else if (op == op_boc) {
        n = 25;
    } else if (op == op_boc1) {
        n = 6;
    } else if (op == op_yyy) {
        n = 5;
    } else if (op >= op_xxx1 && op <= op_xxx4) {
        int k = op - op_xxx1 + 1;
        if (left < 1 + (size_t)k) return 0;
        n = 1 + (size_t)k + be(p + 1, k);
    } else {
        return 0;
    }
    return n <= left ? n : 0;
}

static void read_font(struct font *f, const char *name) {
    memset(f, 0, sizeof *f);
    f->name = name;
    FILE *in = fopen(name, "rb");
    if (!in) {
        perror(name);
        exit(1);
    }
    size_t cap = 1 << 16;
    f->bytes = malloc(cap);
    size_t got;
    while (f->bytes && (got = fread(f->bytes + f->size, 1, cap - f->size, in)) > 0) {
        f->size += got;
        if (f->size == cap) f->bytes = realloc(f->bytes, cap *= 2);
    }
    if (!f->bytes) fail(name, "out of memory");
    if (ferror(in)) fail(name, "read error");
    fclose(in);
    const unsigned char *b = f->bytes;
    size_t size = f->size;
    if (size < 3 || b[0] != op_pre || b[1] != gf_id || 3 + (size_t)b[2] > size)
        fail(name, "not a GF file (no preamble)");
    f->comment = b + 3;
    f->comment_length = b[2];

    /* The postamble, from the end: the 223s, the id, post_post's pointer. */
    size_t end = size;
    while (end > 0 && b[end - 1] == 223) --end;
    if (end < 6 || b[end - 1] != gf_id || b[end - 6] != op_post_post)
        fail(name, "no post_post at the end");
    size_t post = be(b + end - 5, 4);
    if (post + 37 > end - 6 || b[post] != op_post) fail(name, "post_post does not point at post");
    f->design_size = s32_at(b + post + 5);
    f->check_sum = s32_at(b + post + 9);
    f->hppp = s32_at(b + post + 13);
    f->vppp = s32_at(b + post + 17);
    f->min_m = s32_at(b + post + 21);
    f->max_m = s32_at(b + post + 25);
    f->min_n = s32_at(b + post + 29);
    f->max_n = s32_at(b + post + 33);
    for (size_t p = post + 37; p < end - 6;) {
        int c = b[p + 1];
        if (b[p] == op_char_loc && p + 18 <= end - 6) {
            if (c < CODES) {
                f->dx[c] = s32_at(b + p + 2);
                f->dy[c] = s32_at(b + p + 6);
                f->width[c] = s32_at(b + p + 10);
                f->located[c] = 1;
            }
            p += 18;
        } else if (b[p] == op_char_loc0 && p + 11 <= end - 6) {
            if (c < CODES) {
                f->dx[c] = (int32_t)b[p + 2] * 65536;
                f->dy[c] = 0;
                f->width[c] = s32_at(b + p + 3);
                f->located[c] = 1;
            }
            p += 11;
        } else if (b[p] == op_no_op) {
            p += 1;
        } else {
            fail(name, "a postamble command other than char_loc, char_loc0 or no_op");
        }
    }

    /* The characters, in the order of the file; a code shipped twice keeps
     * its last character. */
    size_t p = 3 + (size_t)b[2];
    while (p < post) {
        size_t n = command_length(b + p, post - p);
        if (n == 0) fail(name, "a command that does not belong between the characters");
        int op = b[p];
        if (op != op_boc && op != op_boc1) {
            p += n;
            continue;
        }
        struct character ch;
        uint32_t code;
        if (op == op_boc) {
            code = be(b + p + 1, 4);
            ch.min_m = s32_at(b + p + 9);
            ch.max_m = s32_at(b + p + 13);
            ch.min_n = s32_at(b + p + 17);
            ch.max_n = s32_at(b + p + 21);
        } else {
            code = b[p + 1];
            ch.max_m = b[p + 3];
            ch.min_m = ch.max_m - b[p + 2];
            ch.max_n = b[p + 5];
            ch.min_n = ch.max_n - b[p + 4];
        }
        p += n;
        ch.body = b + p;
        for (;;) {
            if (p >= post) fail(name, "a character without its eoc");
            size_t k = command_length(b + p, post - p);
            if (k == 0 || b[p] == op_boc || b[p] == op_boc1)
                fail(name, "a command that does not belong inside a character");
            p += k;
            if (b[p - k] == op_eoc) break;
        }
        ch.body_length = (size_t)(b + p - ch.body);
        if (code < CODES) {
            f->chars[code] = ch;
            f->present[code] = 1;
        }
    }
    for (int c = 0; c < CODES; ++c)
        if (f->present[c] && !f->located[c]) fail(name, "a character without a char_loc");
}

static FILE *out;
static int64_t pos; /* bytes written so far: the position of the next */

static void u8(int v) {
    putc_unlocked(v & 0xff, out);
    ++pos;
}
static void s32(int64_t v) {
    uint32_t u = (uint32_t)v;
    u8((int)(u >> 24)); u8((int)(u >> 16)); u8((int)(u >> 8)); u8((int)u);
}
static void bytes(const unsigned char *p, size_t n) {
    fwrite(p, 1, n, out);
    pos += (int64_t)n;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: make_real_gf OUT.gf MIN-BYTES IN.gf [IN.gf...]\n");
        return 2;
    }
    int64_t target = strtoll(argv[2], NULL, 10);
    int inputs = argc - 3;
    struct font *fonts = calloc((size_t)inputs, sizeof *fonts);
    if (!fonts) fail(argv[0], "out of memory");
    for (int i = 0; i < inputs; ++i) read_font(&fonts[i], argv[3 + i]);
    const struct font *first = &fonts[0];

    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 16];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);

    u8(op_pre); u8(gf_id); u8(first->comment_length);
    bytes(first->comment, (size_t)first->comment_length);

    int64_t last_boc[CODES];
    int last_font[CODES];
    for (int c = 0; c < CODES; ++c) last_boc[c] = -1, last_font[c] = -1;
    int32_t min_m = first->min_m, max_m = first->max_m;
    int32_t min_n = first->min_n, max_n = first->max_n;
    int64_t chars = 0, char_bytes = 0;
    for (int round = 0; round == 0 || pos < target; ++round) {
        const struct font *f = &fonts[round % inputs];
        if (round < inputs) {
            if (f->min_m < min_m) min_m = f->min_m;
            if (f->max_m > max_m) max_m = f->max_m;
            if (f->min_n < min_n) min_n = f->min_n;
            if (f->max_n > max_n) max_n = f->max_n;
        }
        for (int c = 0; c < CODES; ++c) {
            if (!f->present[c]) continue;
            const struct character *ch = &f->chars[c];
            int64_t here = pos;
            u8(op_boc); s32(c); s32(last_boc[c]);
            s32(ch->min_m); s32(ch->max_m); s32(ch->min_n); s32(ch->max_n);
            bytes(ch->body, ch->body_length);
            last_boc[c] = here;
            last_font[c] = round % inputs;
            ++chars;
            char_bytes += pos - here;
        }
        if (chars == 0) fail(f->name, "no character with a code below 128");
    }

    /* post's pointer, as METAFONT writes it: the byte after the last eoc. */
    int64_t post_at = pos;
    u8(op_post);
    s32(post_at);
    s32(first->design_size);
    s32(first->check_sum);
    s32(first->hppp); s32(first->vppp);
    s32(min_m); s32(max_m); s32(min_n); s32(max_n);
    for (int c = 0; c < CODES; ++c) {
        if (last_font[c] < 0) continue;
        const struct font *f = &fonts[last_font[c]];
        if (f->dy[c] == 0 && f->dx[c] % 65536 == 0 && f->dx[c] >= 0 && f->dx[c] < 256 * 65536) {
            u8(op_char_loc0); u8(c); u8(f->dx[c] / 65536);
        } else {
            u8(op_char_loc); u8(c); s32(f->dx[c]); s32(f->dy[c]);
        }
        s32(f->width[c]); s32(last_boc[c]);
    }
    u8(op_post_post);
    s32(post_at);
    u8(gf_id);
    int signature = 4;
    while ((pos + signature) % 4 != 0) ++signature;
    for (int i = 0; i < signature; ++i) u8(223);

    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    fprintf(stderr, "%s: %lld bytes, %lld characters of %.1f bytes on average\n", argv[1],
            (long long)pos, (long long)chars, (double)char_bytes / (double)chars);
    return 0;
}
