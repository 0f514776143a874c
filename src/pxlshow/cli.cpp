#include "pxlshow/cli.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pxlshow/glyphs.h"
#include "pxlshow/listing.h"
#include "pxlshow/png_sheet.h"
#include "pxlshow/pxl_file.h"

namespace pxlshow {
namespace {

constexpr char usage_text[] =
    "Usage: pxlshow FONT.pxl\n"
    "       pxlshow --glyphs FONT.pxl [CODE...]\n"
    "       pxlshow --png SHEET.png FONT.pxl\n"
    "       pxlshow --help | --version\n";

constexpr char help_text[] =
    "Checks the structure of a PXL bitmap font file and shows its contents.\n"
    "\n"
    "  pxlshow FONT.pxl         list the trailer and one line for each character\n"
    "  --glyphs FONT.pxl [CODE...]\n"
    "                           draw the characters (all, or the decimal codes\n"
    "                           given) as rows of '#' (black) and '.' (white);\n"
    "                           the reference pixel is '@' or '+', its row is\n"
    "                           marked '>' and its column '^'\n"
    "  --png SHEET.png FONT.pxl write a PNG picture of the whole font\n"
    "  --help                   show this text\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 sound file, 1 broken or unreadable file, 2 usage error.\n";

int usage_error(std::FILE* err, const char* what, const char* arg) {
    std::fprintf(err, "pxlshow: %s%s\n%s", what, arg, usage_text);
    return exit_usage;
}

bool read_file(const char* path, std::vector<unsigned char>& bytes, std::FILE* err) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(err, "pxlshow: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) std::fprintf(err, "pxlshow: cannot read %s: %s\n", path, std::strerror(error));
    return !failed;
}

void report_problems(const pxl_font& f, const char* name, std::FILE* err) {
    for (const pxl_problem& p : f.problems)
        std::fprintf(err, "pxlshow: %s: byte %lld: %s\n", name, static_cast<long long>(p.offset),
                     p.text.c_str());
    if (!f.problems.empty())
        std::fprintf(err, "pxlshow: %s: not a sound PXL file (%zu problem%s)\n", name,
                     f.problems.size(), f.problems.size() == 1 ? "" : "s");
}

// Reads and checks the file; false after reporting when it isn't sound.
bool load_sound(const char* path, pxl_font& f, std::FILE* err) {
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes, err)) return false;
    f = read_pxl(bytes.data(), bytes.size());
    report_problems(f, path, err);
    return f.sound();
}

// A character code as a decimal number 0..127; false for anything else.
bool parse_code(const char* s, int& code) {
    if (*s == '\0' || std::strlen(s) > 3) return false;
    int v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v > 127) return false;
    code = v;
    return true;
}

int glyphs_job(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 3) return usage_error(err, "--glyphs needs a font file", "");
    std::vector<int> codes;
    for (int i = 3; i < argc; ++i) {
        int code;
        if (!parse_code(argv[i], code))
            return usage_error(err, "not a character code 0..127: ", argv[i]);
        codes.push_back(code);
    }
    pxl_font f;
    if (!load_sound(argv[2], f, err)) return exit_broken;
    int status = exit_sound;
    if (codes.empty()) {
        for (int code = 0; code < 128; ++code)
            if (f.chars[code].present()) draw_glyph(out, f, code);
    }
    for (int code : codes) {
        if (f.chars[code].present()) {
            draw_glyph(out, f, code);
        } else {
            std::fprintf(err, "pxlshow: %s: character %d is not in the font\n", argv[2], code);
            status = exit_broken;
        }
    }
    return status;
}

int png_job(int argc, const char* const* argv, std::FILE* err) {
    if (argc != 4) return usage_error(err, "--png needs a sheet file and a font file", "");
    pxl_font f;
    if (!load_sound(argv[3], f, err)) return exit_broken;
    const sheet_plan plan = plan_sheet(f);
    rgb_image image;
    std::string error;
    if (!render_sheet(f, plan, image, error) || !write_png(argv[2], image, error)) {
        std::fprintf(err, "pxlshow: %s: %s\n", argv[2], error.c_str());
        return exit_broken;
    }
    return exit_sound;
}

}  // namespace

int check_and_list(const unsigned char* data, size_t size, const char* name, std::FILE* out,
                   std::FILE* err) {
    const pxl_font f = read_pxl(data, size);
    if (f.frame_ok) print_listing(out, f, name);
    report_problems(f, name, err);
    return f.sound() ? exit_sound : exit_broken;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) return usage_error(err, "no font file given", "");
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        if (argc != 2) return usage_error(err, "--help takes no arguments", "");
        std::fputs(usage_text, out);
        std::fputs("\n", out);
        std::fputs(help_text, out);
        return exit_sound;
    }
    if (std::strcmp(first, "--version") == 0) {
        if (argc != 2) return usage_error(err, "--version takes no arguments", "");
        std::fprintf(out, "pxlshow %s\n", version);
        return exit_sound;
    }
    if (std::strcmp(first, "--glyphs") == 0) return glyphs_job(argc, argv, out, err);
    if (std::strcmp(first, "--png") == 0) return png_job(argc, argv, err);
    if (first[0] == '-' && first[1] != '\0') return usage_error(err, "unknown option ", first);
    if (argc != 2) return usage_error(err, "too many arguments after ", first);

    std::vector<unsigned char> bytes;
    if (!read_file(first, bytes, err)) return exit_broken;
    return check_and_list(bytes.data(), bytes.size(), first, out, err);
}

}  // namespace pxlshow
