#include "gf/painter.h"

namespace {

// A run that would reach this column is refused.
constexpr int64_t right_edge = raster_max_m;

// The painter's position and colour while a character is painted, in locals
// rather than in the run's state, which every store to the raster would make
// the compiler reload.
struct pen {
    // Columns are counted from the raster's origin, the character's left
    // column min_m, where every row begins: column 0.
    int64_t m, n;
    int color;        // 0 white, 1 black
    uint64_t* words;  // the current row's words: the raster's, or for a row
                      // outside it a scratch row that nothing reads
    uint64_t* outside;
    int64_t edge;  // the right edge, column 250
};

// The row pointer for row n.
inline uint64_t* row_for(pen& p, glyph_state& g) {
    uint64_t* words = painted_row(g.glyph_raster, p.n);
    return words ? words : p.outside;
}

// One paint command, however it was read.  A run reaching the right edge is
// refused; only the first refused run of a row is reported (it leaves m
// beyond the edge, so every later run of the row is refused quietly), and
// this returns true when that report is due.  A white run needs no writing:
// the character started on a clean raster and paints every pixel at most
// once.  Every run toggles the colour, refused and empty ones too.  A run
// that is painted lies inside the row: m starts at min_m >= -50 and only
// grows, and the run ends left of column 250.
inline bool paint_run(pen& p, int64_t d) {
    if (p.m + d > p.edge) [[unlikely]] {
        bool report = p.m <= p.edge;
        p.m += d;
        p.color ^= 1;
        return report;
    }
    if (p.color == 1) paint_in_row(p.words, p.m, d);
    p.m += d;
    p.color ^= 1;
    return false;
}

// skip0..skip3: down d + 1 rows, to column min_m, white.  The caller
// finds the new row's words.
inline void skip_rows(pen& p, int64_t d) {
    p.n -= d + 1;
    p.m = 0;
    p.color = 0;
}

// new_row_0..new_row_164: down one row, to column min_m + d, black.  The
// caller finds the new row's words.
inline void new_row(pen& p, int64_t d) {
    p.n -= 1;
    p.m = d;
    p.color = 1;
}

// The longest command this loop takes: an opcode and 4 parameter bytes.
constexpr std::size_t longest_command = 5;

// Carries out the commands that make up most of a character (paint, skip,
// new_row, yyy, no_op) from the bytes the reader holds, for as long as each
// command and the byte after it are held: the file does not end with such a
// command, so it is carried out.  Any other command, or one too near the end
// of the held bytes, is left to the command loop.  Returns whether it
// carried out any.  Kept out of the command loop, so that its own few
// values stay in registers.
[[gnu::noinline]] bool paint_held_commands(gf_reader& gf, report& rep, raster& r, pen& state) {
    using namespace gf_op;
    // Few values stay live through the loop, so that they all fit in
    // registers: where the bytes begin, the outside row, min_m and the first
    // row are looked up again where they are needed.
    fw_bytes held = gf_held(gf);
    if (held.size <= longest_command) return false;
    const unsigned char* at = held.data;
    const unsigned char* const last = held.data + held.size - longest_command;
    pen p = state;
    auto report_too_far = [&gf, &rep](const unsigned char* command) {
        rep.cmd_pos = gf.gf_pos + (command - gf_held(gf).data);
        gf_warning(rep, msg::too_far_right);
    };
    // The rows are marked as painted when the loop ends: rows only go down,
    // so they are those from the first row down to the last.  A new_row's
    // words are the row above's less a row while the row is inside the
    // raster (every row above the raster's bottom is: the first row is at
    // most max_n, inside it).
    //
    // Two states, the colour of the next run: most of a row is black and
    // white runs of paint_0..paint_63 in turn, and with the colour known in
    // each state a run costs no test of it.
    unsigned op;
    if (p.color == 0) goto white;
black:
    if (at >= last) goto done;
    op = *at;
    if (op < paint1) {
        p.color = 1;
        if (paint_run(p, op)) report_too_far(at);
        at += 1;
        goto white;
    }
    goto other;
white:
    if (at >= last) goto done;
    op = *at;
    if (op < paint1) {
        p.color = 0;
        if (paint_run(p, op)) report_too_far(at);
        at += 1;
        goto black;
    }
other:
    if (op - new_row_0 <= unsigned{new_row_164 - new_row_0}) {
        new_row(p, op - new_row_0);
        p.words = p.n >= raster_min_n ? p.words - raster_row_words : state.outside;
        at += 1;
        goto black;
    }
    if (op <= paint3 || (op >= skip0 && op <= skip3) || op == yyy || op == no_op) {
        int64_t d = first_param_at(static_cast<int>(op), at + 1);
        if (op <= paint3) {
            if (paint_run(p, d)) report_too_far(at);
        } else if (op >= skip0 && op <= skip3) {
            skip_rows(p, d);
            uint64_t* words = row_to_paint(r, p.n);
            p.words = words ? words : state.outside;
        }
        at += 1 + gf_param_bytes[op];
        if (p.color == 1) goto black;
        goto white;
    }
done:
    mark_painted(r, p.n, state.n);
    auto taken = static_cast<std::size_t>(at - gf_held(gf).data);
    state = p;
    if (taken == 0) return false;
    gf_take(gf, taken);
    return true;
}

// A command that cannot stand inside a character ends it unfinished: its
// warning, then a line holding only "!".  The warning is a literal at each
// call, so that its format can be checked.
bool abandon_character(report& rep) {
    say_text(rep, msg::char_abandoned);
    return false;
}

}  // namespace

bool paint_character(gf_reader& gf, report& rep, glyph_state& g) {
    using namespace gf_op;
    uint64_t outside[raster_row_words]{};
    // The raster keeps the character's rows from its left column on, where
    // its PXL rows begin (no column further left is ever painted), so that
    // they are packed without shifting.  A box left of the right edge is
    // any box that paints.
    const int64_t origin = g.min_m;
    set_origin(g.glyph_raster, origin);
    pen p{g.m - origin, g.n, g.paint_color, nullptr, outside, right_edge - origin};
    p.words = row_for(p, g);
    auto leave = [&] {
        g.m = p.m + origin;
        g.n = p.n;
        g.paint_color = p.color;
    };
    for (;;) {
        // The fast loops first, for as long as either gets on; then one
        // command the plain way.
        for (bool moved = true; moved;) {
            moved = paint_held_commands(gf, rep, g.glyph_raster, p);
            moved = pass_held_specials(gf) || moved;
        }
        rep.cmd_pos = gf.gf_pos;
        int opcode = read_u8(gf);
        int64_t d = read_first_param(gf, opcode);
        if (fw_eof(gf.gf_file)) {
            leave();
            gf_ended_early(rep, gf);
        }

        if (opcode <= paint3) {
            if (paint_run(p, d)) gf_warning(rep, msg::too_far_right);
        } else if (opcode >= skip0 && opcode <= skip3) {
            skip_rows(p, d);
            p.words = row_for(p, g);
        } else if (opcode >= new_row_0 && opcode <= new_row_164) {
            new_row(p, d);
            p.words = row_for(p, g);
        } else {
            switch (opcode) {
                case eoc:
                    leave();
                    return true;
                case boc:
                case boc1:
                    leave();
                    gf_warning(rep, msg::boc_before_eoc);
                    return abandon_character(rep);
                case pre:
                    leave();
                    gf_warning(rep, msg::pre_in_char);
                    return abandon_character(rep);
                case post:
                case post_post:
                    leave();
                    gf_warning(rep, msg::post_in_char);
                    return abandon_character(rep);
                case xxx1:
                case xxx2:
                case xxx3:
                case xxx4:
                    if (skip_string(gf, d)) gf_warning(rep, msg::non_ascii_xxx);
                    break;
                case yyy:
                case no_op:
                    break;
                default:  // char_loc, char_loc0 and the undefined 250..255
                    gf_warning(rep, msg::undefined_command, opcode);
                    break;
            }
        }
    }
}
