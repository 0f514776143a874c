#include "gf/painter.h"

#include <algorithm>

#include "font/raster.h"
#include "gf/row_flips.h"
#include "support/messages.h"

// One loop carries out every command of the character, and one function
// (step) decides what each command does.  Commands are taken from the bytes
// the reader holds.  A command of one byte (paint_0..63, new_row_*) is taken
// as it comes: the byte after the held ones is an opcode of no command
// (fw_after_held), which stops the walk where they end.  A longer one is
// taken when it and the byte after it are held, which the file window
// guarantees everywhere but in the last bytes of the file (and for input
// that is not read in blocks); there it is taken through the byte readers,
// which test for the end of the file.  A command that is the file's last
// byte is not carried out (the file ended with it); of the one-byte
// commands only a refused run would show it, and that one looks.  The
// colour of the next run is the step's template parameter, so that a run
// needs no test of it (bench/README.md).
//
// A row is painted by its colour changes (row_flips.h): every run flips the
// colour where it ends, so that a black run costs what a white one does.  No
// flip is made right of the box's columns, whose pixels are not the glyph's
// (a new row held in one word takes its first flip anywhere, which changes
// only those): the box's columns come out as the commands paint them.  The
// walk holds each row apart from the raster while it paints it, in as few
// words as hold the box's columns (one, two, four or the whole row of six),
// and stores it when the row ends; a large raster's rows wider than two
// words are flipped in their words.  The raster is not cleared between
// characters: each row reached is painted over what it held, and the box's
// rows passed over (by a skip, or below the last row reached) are whitened.

namespace {

// The painter's position while a character is painted.  It lives in the
// painter's locals, not in the glyph, so that no store to the raster can
// change it.
struct pen {
    // Columns are counted from the raster's origin, the character's left
    // column min_m, where every row begins: column 0.
    int64_t m, n;
    row_flips row;  // the current row: the raster's, or for a row outside
                    // it a scratch row that nothing reads
    int64_t width;  // the box's columns, 0 .. width - 1 (at most 301 in the fixed raster)
    int64_t edge;   // the right edge (column 250 in the fixed raster), from the origin
    uint64_t* outside;
    // A large raster's rows: the lowest one kept and the words of each.
    int64_t bottom = raster_min_n;
    int64_t row_words = raster_row_words;
    // In a row of any length: the column of its last flip, and whether it
    // has had an odd number (a black run reaching the box's right column
    // makes none where it ends).  Flips only move right: with an even
    // number, the words past the last one's stay white.
    int64_t last_flip = 0;
    bool odd_flips = false;
};

// The rows of a box are painted in as many words as its columns take: one,
// two, four, or the raster's whole row of six; in a large raster one, two,
// or as many as the pen says.  A form is named by the words it holds apart
// (1, 2, 4, whole_row), and a large raster's by 100 more (100 for its rows
// of any length, painted in place).
constexpr int whole_row = raster_row_words;
constexpr int large_form = 100;
constexpr int large_row_words = large_form;
constexpr bool in_large(int form) { return form >= large_form; }
constexpr int held_words(int form) { return form % large_form; }

// The lowest row kept, and the words from one row to the next.
template <int Words>
inline int64_t bottom_of(const pen& p) {
    if constexpr (in_large(Words)) {
        return p.bottom;
    } else {
        return raster_min_n;
    }
}
template <int Words>
inline int64_t stride_of(const pen& p) {
    if constexpr (in_large(Words)) {
        return p.row_words;
    } else {
        return raster_row_words;
    }
}

// Flips the colour from column c on, c inside the box.
template <int Words>
inline void flip(pen& p, int64_t c) {
    if constexpr (held_words(Words) == 1) {
        flip_in_first_word(p.row, static_cast<uint64_t>(c));
    } else if constexpr (Words == large_row_words) {
        flip_in_large_row(p.row.words, static_cast<uint64_t>(c));
        p.last_flip = c;
        p.odd_flips = !p.odd_flips;
    } else {
        flip_in_paired_row<held_words(Words)>(p.row, static_cast<uint64_t>(c));
    }
}

// The run of colour C that a row ending here would start has its flip
// undone (when it was made: from a column inside the box), and the row is
// stored.
template <int C, int Words>
inline void close_row(pen& p) {
    if (C == 1 && p.m < p.width) flip<Words>(p, p.m);
    if constexpr (held_words(Words) == 1) {
        end_first_word_row(p.row);
    } else if constexpr (Words == large_row_words) {
        // The scratch row's words are not carried: nothing reads them, and
        // a row below a wide box costs a flip, not a pass over its words.
        if (p.row.words != p.outside) end_large_row(p.row.words, p.odd_flips ? p.row_words : (p.last_flip >> 6) + 1);
    } else {
        end_paired_row<held_words(Words)>(p.row);
    }
}

// Whitens rows n - 1 down to `lowest` of the raster, those of them inside
// it, the words of row n (inside the raster) being at `words`: rows the
// commands pass over without painting them, in the words the box's rows
// take.  Rows only go down, so no row is whitened twice in one
// character.  A function of its own, outside the walk's loop, which is
// quicker without it (bench/README.md).
template <int Words>
[[gnu::noinline]] void whiten_below(uint64_t* words, int64_t n, int64_t lowest) {
    for (--n; n >= std::max<int64_t>(lowest, raster_min_n); --n) {
        words -= raster_row_words;
        for (int k = 0; k < Words; ++k) words[k] = 0;
    }
}

// The same in a large raster, whose rows are kept from `bottom` up, `words`
// words each.
[[gnu::noinline]] void whiten_large_below(uint64_t* row, int64_t n, int64_t lowest, int64_t bottom, int64_t words) {
    for (--n; n >= std::max(lowest, bottom); --n) {
        row -= words;
        std::fill_n(row, words, 0);
    }
}

template <int Words>
inline void whiten_passed(const pen& p, uint64_t* words, int64_t n, int64_t lowest) {
    if constexpr (in_large(Words)) {
        whiten_large_below(words, n, lowest, p.bottom, p.row_words);
    } else {
        whiten_below<Words>(words, n, lowest);
    }
}

// How a character's commands end.
enum class ending { eoc, boc, pre, post, file_ended };

// Begins painting the row whose words are at `words`.
template <int Words>
inline void begin(pen& p, uint64_t* words) {
    if constexpr (held_words(Words) == 1) {
        begin_first_word_row(p.row, words);
    } else if constexpr (Words == large_row_words) {
        p.row.words = words;
        p.last_flip = 0;
        p.odd_flips = false;
        if (words != p.outside) std::fill_n(words, p.row_words, 0);
    } else {
        begin_paired_row<held_words(Words)>(p.row, words);
    }
}

// A new row: `down` rows below the current one (which is closed), from
// column m (from the origin), white.  Rows only go down, and every row from
// the raster's bottom up to the first row (at most max_n) lies inside it,
// so a row inside is `down` rows of words below the current one; rows below
// the raster get the scratch row.
template <int Words>
inline void start_row(pen& p, int64_t down, int64_t m) {
    p.n -= down;
    p.m = m;
    uint64_t* words = p.n >= bottom_of<Words>(p) ? p.row.words - down * stride_of<Words>(p) : p.outside;
    begin<Words>(p, words);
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
// from `start` (the reader's position) on.  Commands are taken from `at`,
// longer ones while at < last; the reader is told how many bytes were taken
// (sync) before anything else reads from it.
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
    void here_after(int64_t param_bytes) { rep.cmd_pos = gf.gf_pos + (at - start) - 1 - param_bytes; }
    void here(int64_t op) { here_after(gf_param_bytes[static_cast<std::size_t>(op)]); }

    // Ends the walk in a row whose next run has the colour C.
    template <int C, int Words>
    int stop(ending how) {
        close_row<C, Words>(p);
        end = how;
        color = C;
        return -1;
    }

    // A new row, black from column d: a flip there, inside the box.  A row
    // held in one word takes the flip wherever d is, as it changes no pixel
    // of the box's columns when it lies right of them.
    template <int C, int Words>
    int new_row(int64_t d) {
        close_row<C, Words>(p);
        start_row<Words>(p, 1, d);
        if (held_words(Words) == 1 || d < p.width) flip<Words>(p, d);
        return 1;
    }

    // A run of d pixels, its command's parameter taking `param_bytes` bytes
    // after the opcode: the colour flips where it ends, whatever its colour (a
    // black run was started by the flip before it).  A run that ends at or past
    // the box's right edge makes no flip, the pixels from there on not being
    // the glyph's (a black one leaves the row black to its end).  A run
    // reaching column 250 is refused: a black one has the flip that started it
    // undone, so that the row stays white from there.  Only the first refused
    // run of a row is reported (it leaves m beyond the edge, so every later run
    // of the row is refused quietly).  Every run toggles the colour, refused
    // and empty ones too.  The box ends left of column 250, so a run ending
    // inside it is never refused.
    template <int C, int Words>
    int run(int64_t d, int64_t param_bytes) {
        int64_t from = p.m;
        p.m += d;
        if (p.m >= p.width) [[unlikely]] {
            if (p.m > p.edge) {
                if (from <= p.edge) {
                    // A run that is the file's last byte is not carried
                    // out, as no command is that the file ends with.
                    sync();
                    bool file_ended = gf_held(gf).size == 0;
                    hold();
                    if (file_ended) return stop<C, Words>(ending::file_ended);
                    here_after(param_bytes);
                    gf_warning(rep, msg::too_far_right);
                }
                if (C == 1 && from < p.width) flip<Words>(p, from);
            }
        } else {
            flip<Words>(p, p.m);
        }
        return C ^ 1;
    }

    // Carries out one command in a row whose next run has the colour C (0
    // white, 1 black), and returns the colour of the next run after it, or
    // -1 when the command ends the character (`end` says how).  Words: the
    // words a row of the box is painted in.
    template <int C, int Words>
    int step() {
        using namespace gf_op;
        // The byte after the held ones is an opcode of no command, so that a
        // command of one byte is taken without counting what is held.  Those
        // of nearly every row, paint_0..63 and new_row_0..164, carry their
        // parameter in the opcode.
        // The opcode is read again where each test and step takes it
        // (bench/README.md has why).
        if (*at < paint1) {
            at += 1;
            return run<C, Words>(at[-1], 0);
        }
        if (*at >= new_row_0 && *at <= new_row_164) {
            at += 1;
            return new_row<C, Words>(at[-1] - new_row_0);
        }
        int64_t op = *at;
        int64_t d;
        if (at < last) [[likely]] {
            // The command that ends nearly every character, taken first in
            // the narrow walks (in the wider ones the test costs more than
            // it saves).
            if (held_words(Words) == 1 && op == eoc) {
                at += 1;
                here_after(0);
                return stop<C, Words>(ending::eoc);
            }
            // A wide box's runs are often longer than 63 pixels.
            if ((held_words(Words) > 2 || Words == large_row_words) && op == paint1) {
                d = at[1];
                at += 2;
            } else {
                d = first_param_at(static_cast<int>(op), at + 1);
                at += 1 + gf_param_bytes[static_cast<std::size_t>(op)];
            }
        } else {
            sync();
            hold();
            if (at < last) return C;  // taken again from the bytes now held
            slow_command slow = take_slowly(gf, rep);
            hold();
            if (!slow.whole) return stop<C, Words>(ending::file_ended);
            op = slow.c.opcode;
            d = slow.c.param;
        }
        if (op >= new_row_0 && op <= new_row_164) return new_row<C, Words>(d);
        if (op <= paint3) return run<C, Words>(d, gf_param_bytes[static_cast<std::size_t>(op)]);
        if (op >= skip0 && op <= skip3) {
            close_row<C, Words>(p);
            if (d > 0 && p.n > bottom_of<Words>(p)) whiten_passed<Words>(p, p.row.words, p.n, p.n - d);
            start_row<Words>(p, d + 1, 0);
            return 0;
        }
        here(op);
        switch (op) {
            case eoc:
                return stop<C, Words>(ending::eoc);
            case boc:
            case boc1:
                return stop<C, Words>(ending::boc);
            case pre:
                return stop<C, Words>(ending::pre);
            case post:
            case post_post:
                return stop<C, Words>(ending::post);
            default:
                break;
        }
        if (is_special(op)) {
            // Back to its opcode: the specials are passed in one place.
            at -= 1 + gf_param_bytes[static_cast<std::size_t>(op)];
            sync();
            bool whole = pass_specials(gf, rep);
            hold();
            if (!whole) return stop<C, Words>(ending::file_ended);
        } else {
            gf_warning(rep, msg::undefined_command, static_cast<int>(op));  // char_loc, char_loc0, 250..255
        }
        return C;
    }
};

// Walks a character's commands from the pen's place, the next run of the
// colour given, up to the command that ends the character, its rows
// painted in `Words` words.  Each form is a function of its own, so that its
// loop holds only its own form's state, with the walk's steps built into it
// (flatten), the seldom ones too: a step called out of line would make the
// walk's state live where that call can reach it (bench/README.md).
struct walk_end {
    int64_t m, n;
    ending end;
    int color;
};
template <int Words>
[[gnu::noinline, gnu::flatten]] walk_end walk_commands(gf_reader& gf, report& rep, const pen& p, uint64_t* first_row,
                                                       int color) {
    walk w{gf, rep, p};
    begin<Words>(w.p, first_row);
    if (color == 1 && w.p.m >= 0 && w.p.m < w.p.width) flip<Words>(w.p, w.p.m);
    w.hold();
    // The colour of the next run is where the walk stands, not a value it
    // carries: each step goes on at the step of the colour it returns.
    if (color == 1) goto black;
white:
    switch (w.step<0, Words>()) {
        case 0:
            goto white;
        case 1:
            goto black;
        default:
            goto done;
    }
black:
    switch (w.step<1, Words>()) {
        case 0:
            goto white;
        case 1:
            goto black;
        default:
            goto done;
    }
done:
    w.sync();
    return {w.p.m, w.p.n, w.end, w.color};
}

// The character's rows in its large raster, as the fixed raster's are
// painted, with the large raster's edge: its box's columns, all of them.
// A box that keeps no row paints only the scratch row, and needs no flip
// there: the refusals and their warnings depend on the edge alone.
walk_end paint_large(gf_reader& gf, report& rep, glyph_state& g) {
    large_raster& r = g.large;
    const int64_t origin = g.min_m;
    const int64_t width = r.rows > 0 ? g.max_m - origin + 1 : 0;
    pen start{g.m - origin, g.n, {}, width, r.edge - origin, large_row(r, r.bottom - 1)};
    start.bottom = r.bottom;
    start.row_words = r.row_words;
    uint64_t* first_row = large_row(r, g.n);
    // Rows of four words are held apart too; rows of three, or of more
    // than four, are painted in place.
    walk_end w = width <= 64        ? walk_commands<large_form + 1>(gf, rep, start, first_row, g.paint_color)
                 : width <= 128     ? walk_commands<large_form + 2>(gf, rep, start, first_row, g.paint_color)
                 : r.row_words == 4 ? walk_commands<large_form + 4>(gf, rep, start, first_row, g.paint_color)
                                    : walk_commands<large_row_words>(gf, rep, start, first_row, g.paint_color);
    if (w.n >= r.bottom && w.n < r.bottom + r.rows && w.n > g.min_n) {
        whiten_large_below(large_row(r, w.n), w.n, g.min_n, r.bottom, r.row_words);
    }
    return w;
}

walk_end paint_fixed(gf_reader& gf, report& rep, glyph_state& g) {
    raster& r = g.glyph_raster;
    uint64_t outside[raster_row_words];  // painted, never read
    // The raster keeps the character's rows from its left column on, where
    // its PXL rows begin (no column further left is ever painted), so that
    // they are packed without shifting.
    const int64_t origin = g.min_m;
    set_origin(r, origin);
    uint64_t* words = row_to_paint(r, g.n);
    // The box's columns, those of them left of the edge: at most 301.
    const int64_t width = std::min<int64_t>(g.max_m, raster_max_m) - origin + 1;
    pen start{g.m - origin, g.n, {}, width, raster_max_m - origin, outside};
    uint64_t* first_row = words ? words : outside;
    const int words_painted = width <= 64 ? 1 : width <= 128 ? 2 : width <= 256 ? 4 : whole_row;
    walk_end w = words_painted == 1   ? walk_commands<1>(gf, rep, start, first_row, g.paint_color)
                 : words_painted == 2 ? walk_commands<2>(gf, rep, start, first_row, g.paint_color)
                 : words_painted == 4 ? walk_commands<4>(gf, rep, start, first_row, g.paint_color)
                                      : walk_commands<whole_row>(gf, rep, start, first_row, g.paint_color);
    // The rows of the box below the last one reached are white.
    if (uint64_t* last_row = row_to_paint(r, w.n); last_row != nullptr && w.n > g.min_n) {
        if (words_painted == 1) {
            whiten_below<1>(last_row, w.n, g.min_n);
        } else if (words_painted == 2) {
            whiten_below<2>(last_row, w.n, g.min_n);
        } else if (words_painted == 4) {
            whiten_below<4>(last_row, w.n, g.min_n);
        } else {
            whiten_below<whole_row>(last_row, w.n, g.min_n);
        }
    }
    return w;
}

}  // namespace

bool paint_character(gf_reader& gf, report& rep, glyph_state& g) {
    const int64_t origin = g.min_m;
    walk_end w = g.is_large ? paint_large(gf, rep, g) : paint_fixed(gf, rep, g);
    g.m = w.m + origin;
    g.n = w.n;
    g.paint_color = w.color;

    // A command that cannot stand inside a character ends it unfinished: its
    // warning, then a line holding only "!".  Each warning is a literal, so
    // that its format can be checked.
    switch (w.end) {
        case ending::eoc:
            return true;
        case ending::file_ended:
            gf_ended_early(gf, rep);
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
