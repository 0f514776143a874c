/*
 * Turns a command line into one of four jobs on PXL fonts: listing, drawing characters, writing a
 * PNG sheet or comparing two fonts. run has parse fill a command, picks the job from its flags and
 * returns that job's exit status, after making sure that standard output was really written. Each
 * job opens its inputs, has read_pxl check them and reports problems to err, keeping out for
 * results. The two check_and_ functions take inputs that are already open, so they can be called
 * without a command line.
 */
#include "pxlshow/cli.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pxlshow/compare.h"
#include "pxlshow/glyphs.h"
#include "pxlshow/listing.h"
#include "pxlshow/png_sheet.h"
#include "support/output_file.h"

namespace pxlshow {
namespace {

constexpr char usage_text[] =
    "Usage: pxlshow [--long | --short] FONT.pxl...\n"
    "       pxlshow --glyphs FONT.pxl [CODE...]\n"
    "       pxlshow --png SHEET.png FONT.pxl\n"
    "       pxlshow --compare [--glyphs] A.pxl B.pxl\n"
    "       pxlshow --help | --version\n";

constexpr char help_text[] =
    "Checks the structure of PXL bitmap font files and shows their contents.\n"
    "\n"
    "  pxlshow FONT.pxl...      check every file: one line for each, or for one\n"
    "                           file alone its trailer and a line for each character\n"
    "  --long                   list every file in full, as for one file alone\n"
    "  --short                  one line for each file, even for one file alone\n"
    "  --glyphs FONT.pxl [CODE...]\n"
    "                           draw the characters (all, or the decimal codes\n"
    "                           given) as rows of '#' (black) and '.' (white);\n"
    "                           the reference pixel is '@' or '+', its row is\n"
    "                           marked '>' and its column '^'\n"
    "  --png SHEET.png FONT.pxl write a PNG picture of the whole font\n"
    "  --compare A.pxl B.pxl    report every difference between two fonts, A's\n"
    "                           value first; with --glyphs, draw each character\n"
    "                           whose pixels differ from both side by side\n"
    "  --                       end the options, for a file named -x.pxl\n"
    "  -h, --help               show this text\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 sound files, 1 a broken or unreadable file, 2 usage error;\n"
    "with --compare: 0 the same, 1 different, 2 usage error or broken file.\n";

// Returns the status as well as printing, so that a caller can refuse a command line in one return
// statement.
int usage_error(std::FILE* err, const std::string& what) {
    std::fprintf(err, "pxlshow: %s\n%s", what.c_str(), usage_text);
    return exit_usage;
}

void report_problems(const pxl_font& f, const char* name, std::FILE* err) {
    // For a file of another known format the problems found while reading it as PXL would only
    // mislead, so its format is all that is said.
    if (f.other_format != nullptr) {
        std::fprintf(err, "pxlshow: %s is a %s file, not a PXL file\n", name, f.other_format);
        return;
    }
    for (const pxl_problem& p : f.problems) {
        std::fprintf(err, "pxlshow: %s: byte %lld: %s\n", name, static_cast<long long>(p.offset), p.text.c_str());
    }
    // The count comes after the single problems, so it closes the file's report; with no problems
    // nothing is printed.
    if (!f.problems.empty()) {
        std::fprintf(err, "pxlshow: %s: not a sound PXL file (%zu problem%s)\n", name, f.problems.size(),
                     f.problems.size() == 1 ? "" : "s");
    }
}

// Opens the file; false after saying why not.
bool open_input(pxl_input& in, const char* path, std::FILE* err) {
    std::string error;
    if (in.open(path, error)) return true;
    std::fprintf(err, "pxlshow: %s\n", error.c_str());
    return false;
}

// Opens and checks the file; false after reporting when it isn't sound.
bool load_sound(const char* path, pxl_input& in, pxl_font& f, std::FILE* err) {
    // The input stays open in the caller's hands, because drawing a character or a sheet later
    // reads from it together with f.
    if (!open_input(in, path, err)) return false;
    f = read_pxl(in);
    report_problems(f, path, err);
    return f.sound();
}

// A character code as a decimal number 0..127; false for anything else.
bool parse_code(const char* s, int& code) {
    // Three digits at most keep v below 1000, so it cannot overflow. Leading zeros are taken
    // within that length: "007" is 7, but "0127" is refused.
    if (*s == '\0' || std::strlen(s) > 3) return false;
    int v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v > 127) return false;
    // Set only on success; after a refusal the caller's value is untouched.
    code = v;
    return true;
}

// The command line as parse leaves it. The sheet and file names point into argv, which must
// outlive this.
struct command {
    bool help = false, version = false, glyphs = false, compare = false;
    bool long_form = false, short_form = false;
    const char* sheet = nullptr;  // --png's
    // Everything after the options. With --glyphs only the first is a font and the rest are
    // character codes.
    std::vector<const char*> files;
};

// Options come first; the first argument that is not one, or "--", ends
// them, so that a code such as "-1" after the font is a code.  0 when the
// command line is taken, else the usage error's status.
int parse(int argc, const char* const* argv, command& c, std::FILE* err) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" is not an option, so it ends them and is kept as a file name.
        if (a[0] != '-' || a[1] == '\0') break;
        if (std::strcmp(a, "--") == 0) {
            // Steps over the "--" itself, which would otherwise be taken for the first file.
            ++i;
            break;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            c.help = true;
        } else if (std::strcmp(a, "--version") == 0) {
            c.version = true;
        } else if (std::strcmp(a, "--glyphs") == 0) {
            c.glyphs = true;
        } else if (std::strcmp(a, "--compare") == 0) {
            c.compare = true;
        } else if (std::strcmp(a, "--long") == 0) {
            c.long_form = true;
        } else if (std::strcmp(a, "--short") == 0) {
            c.short_form = true;
        } else if (std::strcmp(a, "--png") == 0) {
            // Without this test the next line would step past the last argument.
            if (i + 1 == argc) return usage_error(err, "--png needs a sheet file and a font file");
            // The next argument is the sheet whatever it looks like, even when it begins with "-".
            c.sheet = argv[++i];
        } else {
            return usage_error(err, std::string("unknown option ") + a);
        }
    }
    for (; i < argc; ++i) c.files.push_back(argv[i]);

    // With the program's name counted, 2 means that the option stands quite alone; even "--help
    // --help" is refused.
    if (c.help && argc != 2) return usage_error(err, "--help takes no arguments");
    if (c.version && argc != 2) return usage_error(err, "--version takes no arguments");
    if (c.sheet != nullptr && (c.glyphs || c.compare)) {
        return usage_error(err, "--png goes with neither --glyphs nor --compare");
    }
    // Listing is what is left when no other job is asked for. --compare with --glyphs is not
    // refused here, since together they mean a comparison with drawings.
    const bool listing = c.sheet == nullptr && !c.glyphs && !c.compare;
    if ((c.long_form || c.short_form) && !listing) {
        return usage_error(err, "--long and --short are for a list of fonts");
    }
    if (c.long_form && c.short_form) return usage_error(err, "--long and --short exclude each other");
    return 0;
}

int glyphs_job(const command& c, std::FILE* out, std::FILE* err) {
    if (c.files.empty()) return usage_error(err, "--glyphs needs a font file");
    const char* font = c.files[0];
    std::vector<int> codes;
    for (size_t i = 1; i < c.files.size(); ++i) {
        int code;
        // All codes are checked before the font is opened, so a mistyped one stops the job before
        // anything is drawn.
        if (!parse_code(c.files[i], code)) {
            return usage_error(err, std::string("not a character code 0..127: ") + c.files[i]);
        }
        codes.push_back(code);
    }
    pxl_input in;
    pxl_font f;
    if (!load_sound(font, in, f, err)) return exit_broken;
    // No codes given means every character present, in rising order. A font with none draws
    // nothing and still counts as sound.
    if (codes.empty()) {
        for (int code = 0; code < 128; ++code) {
            if (f.chars[code].present()) codes.push_back(code);
        }
    }
    int status = exit_sound;
    std::string too_large;
    // A missing or too large character is reported and the rest are still drawn, with the failure
    // kept in the status. Codes are drawn in the order given, a repeated one again.
    for (int code : codes) {
        if (!f.chars[code].present()) {
            std::fprintf(err, "pxlshow: %s: character %d is not in the font\n", font, code);
            status = exit_broken;
        } else if (!glyph_drawable(f, code, too_large)) {
            std::fprintf(err, "pxlshow: %s: %s\n", font, too_large.c_str());
            status = exit_broken;
        } else if (!draw_glyph(out, in, f, code)) {
            // A failed read, unlike a missing character, ends the job at once, as it concerns the
            // file and not the one character.
            std::fprintf(err, "pxlshow: cannot read %s: %s\n", font, in.error().c_str());
            return exit_broken;
        }
    }
    return status;
}

int png_job(const command& c, std::FILE* err) {
    if (c.files.size() != 1) return usage_error(err, "--png needs a sheet file and a font file");
    const char* font = c.files[0];
    // A sheet written over a font would destroy it: the font itself, under
    // its name or another, or any other font file.
    const std::string never = "; pxlshow never writes a sheet over a font";
    // Both refusals must come before open_output_file gets the name. This one goes first because
    // its message is the more exact: the sheet is the very font to be shown.
    if (same_file(c.sheet, font)) {
        return usage_error(err, "the sheet " + std::string(c.sheet) + " is the font " + font + never);
    }
    if (holds_a_font(c.sheet)) {
        return usage_error(err, "the sheet " + std::string(c.sheet) + " is a font file" + never);
    }
    pxl_input in;
    pxl_font f;
    // The font is checked before the sheet is opened, so a broken font leaves whatever the sheet's
    // name holds alone.
    if (!load_sound(font, in, f, err)) return exit_broken;
    const sheet_plan plan = plan_sheet(f);
    // Written as the converter writes its font: a regular sheet appears
    // whole or not at all, and nothing else is ever removed.
    output_file sheet;
    // The system's reason for a failure, on a line of its own.
    auto say_reason = [&](const output_file& o) {
        // An error of 0 means that the system gave no reason, and then nothing is added.
        if (o.error != 0) std::fprintf(err, "pxlshow: %s: %s\n", c.sheet, std::strerror(o.error));
    };
    // Must be set before open_output_file, so that the user learns why the program stands still
    // while it waits.
    sheet.before_waiting = [&](const output_file&) {
        std::fprintf(err, "pxlshow: %s: waiting for another program's lock on it\n", c.sheet);
    };
    switch (open_output_file(sheet, c.sheet, -1)) {
        case output_opened::ready:
            // From here on the sheet is open, and each way out goes through either
            // discard_output_file or commit_output_file.
            break;
        case output_opened::is_report:
            std::fprintf(err, "pxlshow: %s: the sheet is the standard output or error\n", c.sheet);
            return exit_broken;
        case output_opened::is_terminal:
            std::fprintf(err, "pxlshow: %s: the sheet is a terminal\n", c.sheet);
            return exit_broken;
        default:
            std::fprintf(err, "pxlshow: %s: cannot create the sheet\n", c.sheet);
            say_reason(sheet);
            return exit_broken;
    }
    rgb_image image;
    std::string error;
    // The whole picture is built in memory first; the sheet's stream is not touched until
    // write_png.
    if (!render_sheet(in, f, plan, image, error)) {
        discard_output_file(sheet);
        std::fprintf(err, "pxlshow: %s: %s\n", c.sheet, error.c_str());
        return exit_broken;
    }
    if (!write_png(sheet.stream, image, error)) {
        // The library's message says that a write failed; the system's
        // reason is that of the write.
        sheet.error = errno;
        // The error number was saved first, because this call and the printing after it may change
        // errno.
        discard_output_file(sheet);
        std::fprintf(err, "pxlshow: %s: cannot write the sheet: %s\n", c.sheet, error.c_str());
        say_reason(sheet);
        return exit_broken;
    }
    // Writing the image is not the end: the sheet counts as made only when this succeeds.
    if (!commit_output_file(sheet)) {
        // A name in kept tells the user where the finished sheet can still be found, so the work
        // is not lost.
        if (!sheet.kept.empty()) {
            std::fprintf(err, "pxlshow: %s: cannot write the sheet; the whole sheet is in %s\n", c.sheet,
                         sheet.kept.c_str());
        } else {
            std::fprintf(err, "pxlshow: %s: cannot write the sheet\n", c.sheet);
        }
        say_reason(sheet);
        return exit_broken;
    }
    return exit_sound;
}

int compare_job(const command& c, std::FILE* out, std::FILE* err) {
    if (c.files.size() != 2) return usage_error(err, "--compare needs two font files");
    pxl_input a, b;
    // An input that cannot be opened gives the usage status, since with --compare status 1 means
    // that the fonts differ. The second file is not tried when the first fails.
    if (!open_input(a, c.files[0], err) || !open_input(b, c.files[1], err)) return exit_usage;
    return check_and_compare(a, c.files[0], b, c.files[1], c.glyphs, out, err);
}

int list_job(const command& c, std::FILE* out, std::FILE* err) {
    if (c.files.empty()) return usage_error(err, "no font file given");
    // One file without --short is listed in full, as with --long; two files with no option get a
    // line each.
    const bool one_alone = c.files.size() == 1 && !c.short_form;
    const list_form form = c.long_form || one_alone ? list_form::full : list_form::summary;
    int status = exit_sound;
    for (size_t i = 0; i < c.files.size(); ++i) {
        const char* name = c.files[i];
        // A blank line between full listings, none before the first.
        if (form == list_form::full && i > 0) std::fputc('\n', out);
        pxl_input in;
        std::string error;
        if (!in.open(name, error)) {
            // Keeps the summary at one line for each file, in order, even for one that cannot be
            // opened. In the full form only err tells of it.
            if (form == list_form::summary) std::fprintf(out, "%s: cannot be read\n", name);
            // Flushed before err is written, so the lines stay in order when both streams go to
            // the same place.
            std::fflush(out);
            std::fprintf(err, "pxlshow: %s\n", error.c_str());
            status = exit_broken;
            continue;
        }
        // One bad file does not stop the list, and a later sound one does not clear the status.
        if (check_and_list(in, name, form, out, err) != exit_sound) status = exit_broken;
    }
    return status;
}

}  // namespace

int check_and_list(pxl_input& in, const char* name, list_form form, std::FILE* out, std::FILE* err) {
    const pxl_font f = read_pxl(in);
    // The summary is printed for a broken file too, but the full listing needs frame_ok; without
    // it only the problems are shown.
    if (form == list_form::summary) {
        print_summary(out, f, name);
    } else if (f.frame_ok) {
        print_listing(out, f, name);
    }
    // The file's lines first, then what is wrong with it.
    std::fflush(out);
    report_problems(f, name, err);
    return f.sound() ? exit_sound : exit_broken;
}

int check_and_compare(pxl_input& a, const char* name_a, pxl_input& b, const char* name_b, bool draw, std::FILE* out,
                      std::FILE* err) {
    // Both fonts are read and reported before either can end the comparison, so one run shows what
    // is wrong with both.
    const pxl_font fa = read_pxl(a);
    report_problems(fa, name_a, err);
    const pxl_font fb = read_pxl(b);
    report_problems(fb, name_b, err);
    if (!fa.sound() || !fb.sound()) {
        std::fprintf(err, "pxlshow: only sound fonts are compared\n");
        return exit_usage;
    }
    std::string error;
    const comparison result = compare_fonts({a, fa, name_a}, {b, fb, name_b}, draw, out, error);
    if (result == comparison::unreadable) {
        // Differences found before the failed read may already be in out's buffer; they go ahead
        // of the message.
        std::fflush(out);
        std::fprintf(err, "pxlshow: %s\n", error.c_str());
        return exit_usage;
    }
    return result == comparison::same ? exit_same : exit_different;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    command c;
    // A status other than 0 means that parse has already printed the reason.
    if (const int status = parse(argc, argv, c, err); status != 0) return status;
    if (c.help) {
        std::fputs(usage_text, out);
        std::fputs("\n", out);
        std::fputs(help_text, out);
        return exit_sound;
    }
    if (c.version) {
        std::fprintf(out, "pxlshow %s\n", version);
        return exit_sound;
    }
    int status;
    // Tested before glyphs, because --compare --glyphs sets both flags and is a comparison.
    if (c.compare) {
        status = compare_job(c, out, err);
    } else if (c.glyphs) {
        status = glyphs_job(c, out, err);
    } else if (c.sheet != nullptr) {
        // This job gets no out, as its result goes to the sheet's file.
        status = png_job(c, err);
    } else {
        status = list_job(c, out, err);
    }
    // A listing or a comparison that did not reach its reader is no answer.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("pxlshow: cannot write standard output\n", err);
        // Replaces the job's own status. For a comparison it must not be 1, which would read as an
        // answer that the fonts differ.
        return c.compare ? exit_usage : exit_broken;
    }
    return status;
}

}  // namespace pxlshow
