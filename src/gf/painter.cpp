#include "gf/painter.h"

// One loop carries out every command of the character, and one function
// (step) decides what each command does.  A command is taken from the bytes
// the reader holds when the command and the byte after it are held, which
// the file window guarantees everywhere but in the last bytes of the file
// (and for input that is not read in blocks); there it is taken through the
// byte readers, which test for the end of the file.  The colour of the next
// run is the step's template parameter, so that a run needs no test of it
// (bench/README.md).

namespace {

// The painter's position while a character is painted.  It lives in the
// painter's locals, not in the glyph, so that no store to the raster can
// change it.
struct pen {
    // Columns are counted from the raster's origin, the character's left
    // column min_m, where every row begins: column 0.
    int64_t m, n;
    uint64_t* words;  // the current row's words: the raster's, or for a row
                      // outside it a scratch row that nothing reads
    uint64_t* outside;
    int64_t edge;  // the right edge, column 250, from the origin
};

// How a character's commands end.
enum class ending { eoc, boc, pre, post, file_ended };

// The longest command taken from the held bytes: an opcode and 4 parameter
// bytes.  A command is taken while more than that is held from its opcode
// on, so that the file does not end with it; the file window holds that
// many wherever the file goes on.
constexpr std::size_t longest_command = 5;
static_assert(fw_least_held > longest_command);

// A new row: `down` rows below the current one, from column m (from the
// origin).  Rows only go down, and every row from the raster's bottom up to
// the first row (at most max_n) lies inside it, so a row inside is `down`
// rows of words below the current one; rows below the raster get the
// scratch row.
inline void start_row(pen& p, int64_t down, int64_t m) {
    p.n -= down;
    p.m = m;
    p.words = p.n >= raster_min_n ? p.words - down * raster_row_words : p.outside;
}

// Takes the next command through the byte readers, after the specials
// before it: near the end of the file, or from input not read in blocks.
// False when the file ended with it.
struct slow_command {
    bool whole;
    gf_command c;
};
[[gnu::noinline]] slow_command take_slowly(gf_reader& gf, report& rep) {
    slow_command s{};
    s.whole = pass_specials(gf, rep) && read_command(gf, rep, s.c);
    return s;
}

// The walk through one character's commands: the pen, and the held bytes
// from `start` (the reader's position) on.  Commands are taken from `at`
// while at < last; the reader is told how many bytes were taken (sync)
// before anything else reads from it.
struct walk {
    gf_reader& gf;
    report& rep;
    pen p;
    const unsigned char* start = nullptr;
    const unsigned char* at = nullptr;
    const unsigned char* last = nullptr;
    ending end = ending::eoc;
    int color = 0;  // the colour of the next run when the walk ended

    void hold() {
        fw_bytes held = gf_held(gf);
        start = at = held.data;
        last = held.size > longest_command ? held.data + held.size - longest_command : held.data;
    }
    void sync() {
        if (at != start) gf_take(gf, static_cast<std::size_t>(at - start));
        start = at;
    }
    // The position of the command just taken, for its warning: it began 1
    // + its parameter's bytes before `at`, counted from the reader's
    // position at `start` (which a command taken through the byte readers
    // has left just after it, with at == start).
    void here(int op) { rep.cmd_pos = gf.gf_pos + (at - start) - 1 - gf_param_bytes[static_cast<std::size_t>(op)]; }

    // Ends the walk in a row whose next run has the colour C.
    template <int C>
    int stop(ending how) {
        end = how;
        color = C;
        return -1;
    }

    // Carries out one command in a row whose next run has the colour C (0
    // white, 1 black), and returns the colour of the next run after it, or
    // -1 when the command ends the character (`end` says how).
    template <int C>
    int step() {
        using namespace gf_op;
        int op = -1;
        int64_t d = 0;
        if (at >= last) [[unlikely]] {
            sync();
            hold();
            if (at >= last) {
                slow_command slow = take_slowly(gf, rep);
                op = slow.c.opcode;
                d = slow.c.param;
                hold();
                if (!slow.whole) return stop<C>(ending::file_ended);
            }
        }
        if (op < 0) [[likely]] {
            op = *at;
            if (op < paint1) {
                d = op;
                at += 1;
            } else if (op >= new_row_0 && op <= new_row_164) {
                d = op - new_row_0;
                at += 1;
            } else {
                d = first_param_at(op, at + 1);
                at += 1 + gf_param_bytes[static_cast<std::size_t>(op)];
            }
        }

        if (op <= paint3) {
            // A run of d pixels.  A run reaching the right edge is refused;
            // only the first refused run of a row is reported (it leaves m
            // beyond the edge, so every later run of the row is refused
            // quietly).  A white run needs no writing: the character started
            // on a clean raster and paints every pixel at most once.  Every
            // run toggles the colour, refused and empty ones too.  A run that
            // is painted lies inside the row: m starts at min_m >= -50 and
            // only grows, and the run ends left of column 250.
            if (p.m + d > p.edge) [[unlikely]] {
                if (p.m <= p.edge) {
                    here(op);
                    gf_warning(rep, msg::too_far_right);
                }
            } else if (C == 1) {
                paint_in_row(p.words, p.m, d);
            }
            p.m += d;
            return C ^ 1;
        }
        if (op >= new_row_0 && op <= new_row_164) {
            start_row(p, 1, d);
            return 1;
        }
        if (op >= skip0 && op <= skip3) {
            start_row(p, d + 1, 0);
            return 0;
        }
        here(op);
        switch (op) {
            case eoc:
                return stop<C>(ending::eoc);
            case boc:
            case boc1:
                return stop<C>(ending::boc);
            case pre:
                return stop<C>(ending::pre);
            case post:
            case post_post:
                return stop<C>(ending::post);
            default:
                break;
        }
        if (is_special(op)) {
            // Back to its opcode: the specials are passed in one place.
            at -= 1 + gf_param_bytes[static_cast<std::size_t>(op)];
            sync();
            bool whole = pass_specials(gf, rep);
            hold();
            if (!whole) return stop<C>(ending::file_ended);
        } else {
            gf_warning(rep, msg::undefined_command, op);  // char_loc, char_loc0, 250..255
        }
        return C;
    }
};

}  // namespace

bool paint_character(gf_reader& gf, report& rep, glyph_state& g) {
    raster& r = g.glyph_raster;
    uint64_t outside[raster_row_words]{};
    // The raster keeps the character's rows from its left column on, where
    // its PXL rows begin (no column further left is ever painted), so that
    // they are packed without shifting.
    const int64_t origin = g.min_m;
    const int64_t first_row = g.n;
    set_origin(r, origin);
    uint64_t* words = row_to_paint(r, g.n);
    walk w{gf, rep, {g.m - origin, g.n, words ? words : outside, outside, raster_max_m - origin}};
    w.hold();
    for (int next = g.paint_color; next >= 0;) next = next == 1 ? w.step<1>() : w.step<0>();

    w.sync();
    g.m = w.p.m + origin;
    g.n = w.p.n;
    g.paint_color = w.color;
    // Rows only go down: those painted lie from the first row to the last.
    mark_painted(r, w.p.n, first_row);

    // A command that cannot stand inside a character ends it unfinished: its
    // warning, then a line holding only "!".  Each warning is a literal, so
    // that its format can be checked.
    switch (w.end) {
        case ending::eoc:
            return true;
        case ending::file_ended:
            gf_ended_early(rep, gf);
        case ending::boc:
            gf_warning(rep, msg::boc_before_eoc);
            break;
        case ending::pre:
            gf_warning(rep, msg::pre_in_char);
            break;
        case ending::post:
            gf_warning(rep, msg::post_in_char);
            break;
    }
    say_text(rep, msg::char_abandoned);
    return false;
}
