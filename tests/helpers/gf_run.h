// The parts of a conversion set up on real files for in-process tests: the
// GF bytes written to a file in a scoped temporary directory and opened for
// reading, the PXL file created beside it (or a device), and the console
// captured.
//
//   gf_run t;
//   t.start_character(commands, ...);   // then t.paint_and_encode()
//   EXPECT_EQ(t.out(), "...");
//   pxl_reader font(t.pxl());
//
// gf_run holds only what the units of gf/ and pxl/ take (unit_parts); the
// driver's tests hold a whole run in the same way, gf_run_of<run_state>.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "font/font.h"
#include "gf/painter.h"
#include "gf/reader.h"
#include "pxl/encoder.h"
#include "pxl/writer.h"
#include "raster_probe.h"
#include "support/output_file.h"
#include "support/report.h"
#include "temp_dir.h"

// What the units take, each the parts it reads or changes.
struct unit_parts {
    report rep;
    gf_reader gf;
    pxl_writer pxl;
    font_params font;
    int64_t postamble_pos = 0;  // with the font, what read_postamble returns
    char_entries char_table{};
    glyph_state glyph;
};

template <typename Parts>
class gf_run_of {
public:
    gf_run_of() : run_(std::make_unique<Parts>()) { run_->rep.out = con_.stream(); }

    Parts& state() { return *run_; }
    const temp_dir& dir() const { return dir_; }

    // Writes the GF file and opens it, then creates the PXL file: out.pxl in
    // the temporary directory, or `pxl_path` as given (a device such as
    // /dev/null or /dev/full).
    void open(const std::vector<uint8_t>& gf_bytes, const std::string& pxl_path = "") {
        dir_.write("in.gf", gf_bytes);
        fw_create(run_->gf.gf_file, "gffile.dat");
        fw_assign(run_->gf.gf_file, dir_.file("in.gf").c_str());
        fw_reset(run_->gf.gf_file);
        output_file& out = run_->pxl.output;
        out.name = pxl_path.empty() ? pxl_path_() : pxl_path;
        open_output_file(out, out.name.c_str(), run_->gf.gf_file.stream ? fileno(run_->gf.gf_file.stream) : -1);
    }

    // Opens the files, then makes the state a character's painter finds at
    // its first command: the PXL file started (as after the preamble), the
    // box set, the raster clear, the painter at (min_m, max_n) in white.
    void start_character(const std::vector<uint8_t>& commands, int code, int64_t min_m, int64_t max_m, int64_t min_n,
                         int64_t max_n) {
        open(commands);
        start_pxl(run_->pxl);
        set_box(code, min_m, max_m, min_n, max_n);
    }

    void set_box(int code, int64_t min_m, int64_t max_m, int64_t min_n, int64_t max_n) {
        glyph_state& g = run_->glyph;
        g.char_code = code;
        g.min_m = min_m;
        g.max_m = max_m;
        g.min_n = min_n;
        g.max_n = max_n;
        whiten_raster(g.glyph_raster);
        g.n = max_n;
        g.m = min_m;
        g.paint_color = 0;
    }

    // Paints the character set up by start_character, and encodes it once
    // the painter has finished it, as the run does.  Returns the painter's
    // result.
    bool paint_and_encode() {
        if (!paint_character(run_->gf, run_->rep, run_->glyph)) return false;
        encode();
        return true;
    }

    // Encodes the glyph into its entry of the character table.
    void encode() {
        glyph_state& g = run_->glyph;
        encode_glyph(g, run_->char_table[static_cast<std::size_t>(g.char_code)], run_->pxl, run_->rep);
    }

    // What the run has said so far (the report is flushed first).
    std::string out() {
        flush_report(run_->rep);
        return con_.text();
    }

    bool pxl_exists() const { return dir_.exists("out.pxl"); }

    // The PXL file's bytes so far (the stream is flushed first): its
    // temporary file until the run has completed it.
    std::vector<uint8_t> pxl() {
        if (run_->pxl.output.stream) std::fflush(run_->pxl.output.stream);
        const std::string& temp = run_->pxl.output.temp;
        if (!temp.empty()) return dir_.read(temp.substr(temp.rfind('/') + 1));
        return dir_.read("out.pxl");
    }

private:
    std::string pxl_path_() const { return dir_.file("out.pxl"); }

    temp_dir dir_;
    console con_;
    std::unique_ptr<Parts> run_;
};

using gf_run = gf_run_of<unit_parts>;
