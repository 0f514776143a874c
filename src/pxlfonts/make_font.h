// Making one font: METAFONT run in a private scratch directory with the
// printer's mode and the font's mag, as the drivers' own font makers run
// it, then its GF file converted by the converter's run (driver/run) into
// the PXL file, which the converter's output unit (support/output_file)
// puts in place: the font's name holds either nothing or the whole font.
//
// METAFONT is run as
//   mf '\mode:=MODE; mag:=MAG; nonstopmode; input NAME'
// with its standard input from /dev/null, its terminal output kept in the
// scratch directory, and KPSE_DOT set to the directory pxlfonts was started
// in, so that METAFONT's own search finds the sources there as well as its
// usual ones.  Like those font makers, a run that METAFONT ends with errors
// still counts when every error is one of "Strange path", "bad pos." and
// "angle(0,0) is taken as zero.": fonts with such paths print as they are.
//
// The conversion takes characters larger than the converter's raster.  Its
// report is kept, not shown: a failure says its reason in one line.
//
// One output file is open at a time in a process (support/output_file), so
// each font is made in a process of its own (pxlfonts/workers).
#pragma once

#include <cstdint>
#include <string>

namespace pxlfonts {

struct font_job {
    std::string name;        // the font's name, METAFONT's source NAME.mf
    int32_t resolution = 0;  // of the font
    int32_t base = 0;        // of the printer
    std::string mode;        // METAFONT's mode for the printer
    uint32_t check_sum = 0;  // the DVI file's; 0 when it gives none
    std::string target;      // the PXL file to make: DIR/NAME.RESOLUTIONpk
    std::string mf;          // the METAFONT program
    std::string home;        // the directory pxlfonts was started in
};

struct font_outcome {
    bool made = false;
    std::string reason;  // when not made: "no METAFONT source cmr99.mf"
};

// Makes the font, with a scratch directory of its own under $TMPDIR (or
// /tmp), removed after.
font_outcome make_font(const font_job& job);

// The reason a conversion failed, from the converter's report and the
// lines beside it: its fatal message, after the characters' marks, and the
// first line beside the report; "too large for a PXL file (MESSAGE)" for a
// character that no PXL file can hold.
std::string conversion_failure(const std::string& report, std::string hints);

// The resolution that METAFONT's `mode` is for, asked of METAFONT (the
// program `mf`) in a scratch directory: 0 when it cannot be run or says
// none.
int32_t mode_resolution(const std::string& mf, const std::string& mode);

// True when `mode` may be given to METAFONT: letters and digits, not empty,
// and short.
bool takes_mode_name(const std::string& mode);

// True when METAFONT may be given `name` to input: letters, digits and
// "-_+", not empty, and short.
bool takes_font_name(const std::string& name);

}  // namespace pxlfonts
