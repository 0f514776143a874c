#include "gf/painter.h"

#include <cstdio>

#include "run_state.h"
#include "pxl/encoder.h"

namespace {

// A run that would reach this column is refused.
constexpr int64_t right_edge = raster_max_m;

void paint_run(run_state& run, int64_t d) {
    glyph_state& g = run.glyph;
    if (g.m + d > right_edge) {
        // Only the first refused run of a row is reported: it leaves m
        // beyond the edge, and every later run of the row is refused quietly.
        if (g.m <= right_edge) gf_warning(run.rep, msg::too_far_right);
    } else if (g.paint_color == 1) {
        paint_black(g.glyph_raster, g.n, g.m, d);
    }
    // A white run needs no writing: the character started on a clean raster
    // and paints every pixel at most once.
    g.m += d;
    g.paint_color = 1 - g.paint_color;
}

// Carries out the commands that make up most of a character, the one-byte
// paint_0..paint_63 and new_row_0..new_row_164, for as long as they come and
// no run reaches the right edge: the same steps as the command loop below,
// with the window, the position and the painter's state kept in locals (a
// store through the window, a byte pointer, would make the compiler reload
// all of them after every byte).  Any other command is left in the window
// for the command loop.
void paint_simple_commands(run_state& run) {
    glyph_state& g = run.glyph;
    file_window& f = run.gf.gf_file;
    if (f.elem_size != 1 || f.text_mode || fw_eof(f)) return;
    std::FILE* stream = f.stream;
    unsigned op = f.window[0];
    int64_t m = g.m, n = g.n, pos = run.gf.gf_pos;
    int color = g.paint_color;
    // The current row's words, null for a row outside the raster.  Every
    // column painted here lies inside the raster: m starts at min_m >= -50,
    // only grows, and no run here passes column 249.
    uint64_t* words = painted_row(g.glyph_raster, n);
    // Takes the command's byte and reads the next one ahead.
    auto next_op = [&] {
        int c = getc_unlocked(stream);
        ++pos;
        if (c == EOF) {
            // The command was the file's last byte: it is never carried out.
            run.gf.gf_pos = pos;
            check_gf_read(run.rep, run.gf);
            fatal_text(run.rep, msg::premature_end);
        }
        return static_cast<unsigned>(c);
    };
    for (;;) {
        if (op < gf_op::paint1) {
            if (m + op > right_edge) break;
            unsigned next = next_op();
            if (color && op != 0 && words) paint_short_run(words, m, op);
            m += op;
            color ^= 1;
            op = next;
        } else if (op - gf_op::new_row_0 <= unsigned{gf_op::new_row_164 - gf_op::new_row_0}) {
            unsigned next = next_op();
            n -= 1;
            words = painted_row(g.glyph_raster, n);
            m = g.min_m + (op - gf_op::new_row_0);
            color = 1;
            op = next;
        } else {
            break;
        }
    }
    f.window[0] = static_cast<unsigned char>(op);
    run.gf.gf_pos = pos;
    g.m = m;
    g.n = n;
    g.paint_color = color;
}

// A command that cannot stand inside a character ends it unfinished: its
// warning, then a line holding only "!".  The warning is a literal at each
// call, so that its format can be checked.
bool abandon_character(run_state& run) {
    say_text(run.rep, msg::char_abandoned);
    return false;
}

}  // namespace

bool paint_character(run_state& run) {
    using namespace gf_op;
    glyph_state& g = run.glyph;
    for (;;) {
        paint_simple_commands(run);
        run.rep.cmd_pos = run.gf.gf_pos;
        int opcode = read_u8(run.gf);
        int64_t d = read_first_param(run.gf, opcode);
        if (fw_eof(run.gf.gf_file)) {
            check_gf_read(run.rep, run.gf);
            fatal_text(run.rep, msg::premature_end);
        }

        if (opcode <= paint3) {
            paint_run(run, d);
        } else if (opcode >= skip0 && opcode <= skip3) {
            g.n -= d + 1;
            g.m = g.min_m;
            g.paint_color = 0;
        } else if (opcode >= new_row_0 && opcode <= new_row_164) {
            g.n -= 1;
            g.m = g.min_m + d;
            g.paint_color = 1;
        } else {
            switch (opcode) {
                case eoc:
                    encode_glyph(run);
                    return true;
                case boc:
                case boc1:
                    gf_warning(run.rep, msg::boc_before_eoc);
                    return abandon_character(run);
                case pre:
                    gf_warning(run.rep, msg::pre_in_char);
                    return abandon_character(run);
                case post:
                case post_post:
                    gf_warning(run.rep, msg::post_in_char);
                    return abandon_character(run);
                case xxx1:
                case xxx2:
                case xxx3:
                case xxx4:
                    if (skip_string(run.gf, d)) gf_warning(run.rep, msg::non_ascii_xxx);
                    break;
                case yyy:
                case no_op:
                    break;
                default:  // char_loc, char_loc0 and the undefined 250..255
                    gf_warning(run.rep, msg::undefined_command, opcode);
                    break;
            }
        }
    }
}
