#include "driver/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/choose_files.h"
#include "gf/painter.h"
#include "gf/postamble.h"
#include "gf/reader.h"
#include "pxl/encoder.h"
#include "pxl/writer.h"
#include "support/file_window.h"
#include "support/font_signature.h"
#include "support/messages.h"
#include "support/output_file.h"
#include "support/report.h"

namespace {

constexpr int chars_per_line = 10;

void start_up(run_state& run) {
    say_text(run.rep, msg::banner);
    for (int b = 0; b < 256; ++b) {
        run.printable_table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b >= 32 && b <= 126 ? b : '?');
    }
    run.chars_done = 0;
    run.postamble_found = false;
    run.limit_named = false;
    for (char_entry& e : run.char_table) {
        e.pixel_width = e.pixel_height = e.x_offset = e.y_offset = e.raster_ptr = 0;
    }
}

// The preamble: pre, the identification byte 131, a comment of k bytes.
// Read without end-of-file tests: missing comment bytes read as 0 and echo
// as question marks, and the first command then meets the end.
void check_preamble(run_state& run) {
    int32_t first = read_u8(run.gf);
    check_gf_read(run.gf, run.rep);
    if (first != gf_op::pre) fatal_text(run.rep, msg::bad_first_byte);
    int32_t id = read_u8(run.gf);
    if (id != gf_id_byte) {
        gf_warning(run.rep, msg::identification, static_cast<unsigned>(gf_id_byte), static_cast<long>(id));
    }
    int32_t k = read_u8(run.gf);
    say_char(run.rep, '\'');
    for (int32_t i = 0; i < k; ++i) {
        say_char(run.rep, static_cast<char>(run.printable_table[static_cast<std::size_t>(read_u8(run.gf))]));
    }
    say_text(run.rep, "'\n");
}

// The first of the fixed raster's limits that the box breaks, in the order
// left, right, bottom, top, or nullptr.
const char* limit_broken(const glyph_state& g) {
    if (g.min_m < raster_min_m) return msg::left_limit;
    if (g.max_m > raster_max_m) return msg::right_limit;
    if (g.min_n < raster_min_n) return msg::bottom_limit;
    if (g.max_n > raster_max_n) return msg::top_limit;
    return nullptr;
}

// A box beyond the fixed raster gets a raster of its own, unless that
// would be too large.  Its size is computed from the box before anything is
// allocated.
void take_large_box(report& rep, glyph_state& g) {
    if (!hold_box(g.large, g.min_m, g.max_m, g.min_n, g.max_n)) {
        fatal(rep, msg::box_too_large, static_cast<long>(g.max_m - g.min_m + 1),
              static_cast<long>(g.max_n - g.min_n + 1), static_cast<long>(large_raster_max_pixels));
    }
    g.is_large = true;
}

// The character whose boc has been read.
void convert_character(run_state& run) {
    glyph_state& g = run.glyph;
    say_text_number(run.rep, msg::char_opens, g.char_code);
    if (g.char_code > max_char_code) fatal_text(run.rep, msg::char_too_large);
    // The limits are inclusive and a minimum is not compared with its
    // maximum: a box whose minimum lies above its maximum is accepted and
    // encodes as an empty character.
    if (const char* limit = limit_broken(g)) {
        if (!run.large_characters) {
            say_text(run.rep, limit);
            hint(run.rep, run.gf.gf_file.name.c_str(), msg::large_hint, static_cast<long>(g.char_code));
            run.limit_named = true;
            abort_run();
        }
        take_large_box(run.rep, g);
    } else {
        g.is_large = false;
    }
    g.n = g.max_n;
    g.m = g.min_m;
    g.paint_color = 0;
    if (!paint_character(run.gf, run.rep, g)) fatal_text(run.rep, msg::char_ended);
    encode_glyph(g, run.char_table[static_cast<std::size_t>(g.char_code)], run.pxl, run.rep);
    say_text(run.rep, msg::char_closes);
    ++run.chars_done;
    if (run.chars_done % chars_per_line == 0) say_char(run.rep, '\n');
}

// The commands between characters, up to post.
void convert_characters(run_state& run) {
    using namespace gf_op;
    gf_reader& gf = run.gf;
    for (;;) {
        if (!pass_any_specials(gf, run.rep)) gf_ended_early(gf, run.rep);
        if (take_held_boc(gf, run.rep, run.glyph)) {
            convert_character(run);
            continue;
        }
        gf_command c;
        if (!read_command(gf, run.rep, c)) gf_ended_early(gf, run.rep);
        switch (c.opcode) {
            case post:
                // The post that ends the characters must be the postamble
                // that was read: a second font appended to the first would
                // otherwise lend it its check sum and widths.
                if (run.rep.cmd_pos != run.postamble_pos) {
                    fatal(run.rep, msg::post_elsewhere, static_cast<long>(run.rep.cmd_pos),
                          static_cast<long>(run.postamble_pos));
                }
                return;
            case boc:
            case boc1:
                read_boc(gf, c.opcode, run.glyph);
                convert_character(run);
                break;
            default:
                // The last byte consumed: the opcode, or the end of its
                // first parameter.
                fatal(run.rep, msg::not_boc, static_cast<long>(gf.gf_pos - 1), static_cast<long>(c.opcode));
        }
    }
}

// What the input is, from its first bytes, held once it is rewound, and
// whether it ends as every GF file does, with the signature byte 223: a
// failed run names a file that is no GF font for what it is, and a GF file
// that ends otherwise as cut short.
void note_input_kind(run_state& run) {
    int64_t size = gf_size(run.gf);
    unsigned char last = 0;
    run.ends_in_signature =
        size > 0 && fw_read_bytes(run.gf.gf_file, size - 1, &last, 1) == 1 && last == gf_signature_byte;
    rewind_gf(run.gf);
    fw_bytes head = gf_held(run.gf);
    run.input_kind = kind_of_file(head.data, std::min<std::size_t>(head.size, 24), size);
}

// What a failed run says of its input on standard error: what it is when it
// is no GF font, or that a GF file whose postamble was not found, and which
// does not end in a signature byte, is cut short; with what to do.  nullptr
// when there is nothing to say.  Nothing is read here.
const char* what_the_input_is(const run_state& run) {
    switch (run.input_kind) {
        case file_kind::empty:
            return msg::input_empty;
        case file_kind::gf:
            if (run.postamble_found || run.ends_in_signature || fw_read_failed(run.gf.gf_file)) return nullptr;
            return msg::input_cut_short;
        case file_kind::pk:
            return msg::input_is_pk;
        case file_kind::pxl:
            return msg::input_is_pxl;
        case file_kind::tfm:
            return msg::input_is_tfm;
        case file_kind::vf:
            return msg::input_is_vf;
        case file_kind::dvi:
            return msg::input_is_dvi;
        case file_kind::unknown:
            break;
    }
    return nullptr;
}

void convert(run_state& run) {
    start_up(run);
    note_input_kind(run);
    locate_postamble(run.gf, run.rep);
    run.postamble_found = true;
    postamble p = read_postamble(run.gf, run.rep, run.char_table);
    run.font = p.font;
    run.postamble_pos = p.pos;
    rewind_gf(run.gf);
    check_preamble(run);
    start_pxl(run.pxl);
    convert_characters(run);
    say_char(run.rep, '\n');
    finish_pxl(run.pxl, run.rep, run.char_table, run.font);
    output_file& out = run.pxl.output;
    if (!commit_output_file(out)) {
        if (out.error != 0) hint(run.rep, out.name.c_str(), "%s", std::strerror(out.error));
        if (!out.kept.empty()) fatal(run.rep, msg::copy_failed, out.name.c_str(), out.kept.c_str());
        fatal(run.rep, msg::write_failed, out.name.c_str());
    }
    say(run.rep, msg::closing_count, static_cast<long>(run.chars_done));
    if (run.chars_done != 1) say_text(run.rep, msg::closing_plural);
    say_text(run.rep, msg::closing_end);
}

// The single exit route: every fatal error arrives here through abort_run.
template <typename Steps>
int guarded(run_state& run, Steps steps) {
    int status = 0;
    try {
        steps();
    } catch (const run_aborted&) {
        // The target keeps its old bytes: the PXL bytes written so far went
        // to the temporary, which goes now.  A device is only closed.
        discard_output_file(run.pxl.output);
        // One line beside the report: a run that stopped at a raster limit
        // has said its own, after the characters before it converted.
        const char* input = what_the_input_is(run);
        if (input != nullptr && !run.limit_named) hint(run.rep, run.gf.gf_file.name.c_str(), "%s", input);
        status = 1;
    }
    end_line_on_terminal(run.rep);
    flush_report(run.rep);
    return status;
}

}  // namespace

int convert_font(run_state& run) {
    return guarded(run, [&] { convert(run); });
}

int quillmark_main(int argc, char** argv) {
    guard_standard_descriptors();
    auto run = std::make_unique<run_state>();
    // The one option that changes a conversion comes before the names.
    int first_name = 1;
    if (argc > 1 && std::strcmp(argv[1], "--large-characters") == 0) {
        run->large_characters = true;
        first_name = 2;
    }
    return guarded(*run, [&] {
        choose_files(*run, argc - first_name, argv + first_name);
        convert(*run);
    });
}
