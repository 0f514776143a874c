/*
 * Turns a command line into font files and an exit status. run has parse fill a command, then
 * read_files merges the fonts of the DVI files into one list of wanted, and each entry is settled
 * in place as there, failed or made. Fonts still to make become jobs for run_jobs, whose callback
 * writes each result back through the index list to_make. The order matters: a mode is guessed
 * before a DVI file is read, and METAFONT is looked for only when a font has to be made. The
 * summary and the exit status are counted from the states in that list.
 */
#include "pxlfonts/cli.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pxlfonts/dvi_fonts.h"
#include "pxlfonts/make_font.h"
#include "pxlfonts/resolution.h"
#include "pxlfonts/workers.h"

namespace pxlfonts {
namespace {

constexpr char usage_text[] =
    "Usage: pxlfonts [--dpi N] [--mode MODE] [--dir DIR] [--jobs N] [--force] DVI-FILE...\n"
    "       pxlfonts --help | --version\n";

constexpr char help_text[] =
    "Makes every PXL font that the DVI files need at the printer's resolution,\n"
    "with METAFONT and the converter, where dvilj4 finds it with PKFONTS=DIR//.\n"
    "\n"
    "  --dpi N      the printer's resolution (300)\n"
    "  --mode MODE  METAFONT's mode for the printer; by default the usual one for\n"
    "               the resolution (cx at 300, ljfour at 600, ultre at 1200, ...)\n"
    "  --dir DIR    where the fonts go, as NAME.RESOLUTIONpk (the current directory)\n"
    "  --jobs N     fonts made at once (one a processor)\n"
    "  --force      make every font again, even those already in DIR\n"
    "  --           end the options, for a file named -x.dvi\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "One line a font: made, already there, or failed and why; then a summary.\n"
    "Exit status: 0 every font is there, 1 a font is missing, 2 usage error.\n"
    "The manual: man pxlfonts.\n";

constexpr char no_mf[] = "pxlfonts: METAFONT (mf) is not on PATH: Debian's texlive-binaries has it\n";

int usage_error(std::FILE* err, const std::string& what) {
    std::fprintf(err, "pxlfonts: %s\n%s", what.c_str(), usage_text);
    return exit_usage;
}

// The defaults hold for options not given. files points into argv without copying, so argv has to
// outlive this.
struct command {
    bool help = false, version = false, force = false;
    int32_t dpi = 300;
    std::string mode;  // empty: the one guessed for the resolution
    std::string dir = ".";
    int jobs = 0;  // 0: one a processor
    std::vector<const char*> files;
};

// A whole number from `low` to `high`; false for anything else.
bool parse_number(const char* s, long low, long high, long& v) {
    // strtol by itself would skip leading blanks and take a sign, so the first character has to be
    // a digit; this also refuses an empty string.
    if (*s < '0' || *s > '9') return false;
    char* end = nullptr;
    // strtol reports overflow through errno and leaves it alone on success, so an old value has to
    // go first.
    errno = 0;
    v = std::strtol(s, &end, 10);
    // For 3OO, with letters O, strtol reads 3 and stops at the first O, so *end is not the
    // terminator and the text is refused. v is written even then.
    return errno == 0 && *end == '\0' && v >= low && v <= high;
}

// Options may stand anywhere before "--"; every other argument is a file.
int parse(int argc, const char* const* argv, command& c, std::FILE* err) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options || a[0] != '-' || a[1] == '\0') {
            c.files.push_back(a);
            continue;
        }
        const std::string arg = a;
        if (arg == "--") {
            options = false;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            c.help = true;
            continue;
        }
        if (arg == "--version") {
            c.version = true;
            continue;
        }
        if (arg == "--force") {
            c.force = true;
            continue;
        }
        // The options with a value: "--dpi 600" or "--dpi=600".
        std::string name = arg, value;
        bool has_value = false;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // Checked before a value is fetched, so an unknown option in last place is called unknown.
        // --force=1 ends here too, since flags are matched as whole arguments.
        if (name != "--dpi" && name != "--mode" && name != "--dir" && name != "--jobs") {
            return usage_error(err, "unknown option " + arg);
        }
        if (!has_value) {
            if (i + 1 == argc) return usage_error(err, name + " needs a value");
            // The next argument is the value whatever it looks like: --dir --force means a
            // directory called --force.
            value = argv[++i];
        }
        long v = 0;
        if (name == "--dpi") {
            if (!parse_number(value.c_str(), 1, max_resolution, v)) {
                return usage_error(
                    err, "--dpi takes a resolution from 1 to " + std::to_string(max_resolution) + ", not " + value);
            }
            c.dpi = static_cast<int32_t>(v);
        } else if (name == "--jobs") {
            if (!parse_number(value.c_str(), 1, 4096, v)) {
                return usage_error(err, "--jobs takes a number from 1 to 4096, not " + value);
            }
            c.jobs = static_cast<int>(v);
        } else if (name == "--mode") {
            if (!takes_mode_name(value)) return usage_error(err, "--mode takes a METAFONT mode's name, not " + value);
            c.mode = value;
        } else {
            if (value.empty()) return usage_error(err, "--dir needs a directory");
            c.dir = value;
        }
    }
    if (c.help && argc != 2) return usage_error(err, "--help takes no arguments");
    if (c.version && argc != 2) return usage_error(err, "--version takes no arguments");
    if (!c.help && !c.version && c.files.empty()) return usage_error(err, "no DVI file given");
    return 0;
}

// A font at one resolution, as several files may ask for it.
struct wanted {
    std::string name;
    int32_t resolution = 0;
    uint32_t check_sum = 0;
    std::string target;
    // say_font and the summary expect a font to have left to_make by the time they see it.
    enum class state { to_make, made, there, failed } now = state::to_make;
    std::string reason;  // when failed
};

// The program `name` as the shell would find it on PATH; empty when none.
std::string on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string list = path;
    // The bound is <= so that an empty last entry is visited: for "/bin:" the second round starts
    // at 5, the length, and finds an empty entry. An empty PATH gives one round.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(at, end - at);
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/" + name;
        struct stat st;
        // A directory can pass the X_OK test as well, so the entry also has to be a regular file.
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return "";
}

// The progress line on a terminal: fonts settled out of all.
class progress {
public:
    // Whether err is a terminal is asked once, here; when it is not, clear and draw do nothing.
    progress(std::FILE* err, std::size_t total) : err_(err), total_(total), shown_(isatty(fileno(err)) != 0) {}
    // Before a line of standard output: the progress line goes.
    void clear() {
        if (!shown_ || !drawn_) return;
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        drawn_ = false;
    }
    void draw(std::size_t done) {
        if (!shown_) return;
        // Without a newline the cursor stays on this line, where clear can erase it; the flush
        // pushes out the unfinished line.
        std::fprintf(err_, "\rpxlfonts: %zu of %zu fonts", done, total_);
        std::fflush(err_);
        drawn_ = true;
    }

private:
    std::FILE* err_;
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
};

// The processors this process may run on (taskset and the like narrow
// them), or those online.
int processors() {
    cpu_set_t set;
    // The call fails where the kernel's mask is larger than cpu_set_t, and then the count of
    // online processors serves instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// dir must not be empty, since back() needs a last character; parse refuses an empty --dir. Both
// fonts and fonts/ give fonts/cmr10.300pk, and the default . gives the bare file name.
std::string joined(const std::string& dir, const std::string& file) {
    if (dir == ".") return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// The fonts of every file, each once; false when a file is refused.
bool read_files(const command& c, std::vector<wanted>& fonts, std::FILE* err) {
    bool all_read = true;
    for (const char* path : c.files) {
        std::vector<unsigned char> bytes;
        std::string error;
        if (!load_dvi_file(path, bytes, error)) {
            std::fprintf(err, "pxlfonts: %s: %s; nothing is made for it\n", path, error.c_str());
            all_read = false;
            continue;
        }
        const dvi_file dvi = read_dvi_fonts(bytes.data(), bytes.size());
        if (dvi.fault != dvi_fault::none) {
            std::fprintf(err, "pxlfonts: %s: %s: %s; nothing is made for it\n", path, fault_text(dvi.fault),
                         dvi.problem.c_str());
            all_read = false;
            continue;
        }
        if (dvi.from_pages) {
            std::fprintf(err, "pxlfonts: %s: it has no postamble; its fonts are those its pages define\n", path);
        }
        for (const dvi_font& f : dvi.fonts) {
            wanted w;
            w.name = f.name;
            // A resolution of 0 stands for one out of range; the font is still listed, so that run
            // can report it as failed.
            w.resolution = font_resolution(c.dpi, f.scaled, f.design, dvi.mag);
            w.check_sum = f.check_sum;
            bool known = false;
            for (wanted& k : fonts) {
                if (k.name != w.name || k.resolution != w.resolution) continue;
                known = true;
                // 0 counts as no check sum: a later file that has one fills it in, while a sum
                // already known stays. If the first file gives cmr10 at 360 dpi with 0 and the
                // second with 0x4BF16079, the job gets the latter.
                if (k.check_sum == 0) k.check_sum = w.check_sum;
            }
            if (!known) fonts.push_back(std::move(w));
        }
    }
    return all_read;
}

std::string shown_name(const wanted& w) {
    if (w.target.empty()) return w.name + " at " + std::to_string(w.resolution) + " dpi";
    return w.target;
}

// Meant for a settled font, as a state other than failed or there is printed as made.
void say_font(const wanted& w, std::FILE* out) {
    if (w.now == wanted::state::failed) {
        std::fprintf(out, "%s: failed: %s\n", shown_name(w).c_str(), w.reason.c_str());
    } else {
        std::fprintf(out, "%s: %s\n", shown_name(w).c_str(), w.now == wanted::state::there ? "already there" : "made");
    }
    std::fflush(out);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    command c;
    if (const int status = parse(argc, argv, c, err); status != 0) return status;
    if (c.help) {
        std::fputs(usage_text, out);
        std::fputs("\n", out);
        std::fputs(help_text, out);
        return exit_all_there;
    }
    if (c.version) {
        std::fprintf(out, "pxlfonts %s\n", version);
        return exit_all_there;
    }
    std::string mode = c.mode;
    if (mode.empty()) {
        const char* guess = guessed_mode(c.dpi);
        if (guess == nullptr) {
            return usage_error(err, "no METAFONT mode is known for " + std::to_string(c.dpi) + " dpi (only for " +
                                        guessed_resolutions() + "): give one with --mode");
        }
        mode = guess;
    }

    std::vector<wanted> fonts;
    const bool all_read = read_files(c, fonts, err);

    std::error_code ec;
    // With no fonts the directory is left alone, so a run that needs nothing creates nothing.
    if (!fonts.empty() && !std::filesystem::is_directory(c.dir, ec)) {
        std::filesystem::create_directories(c.dir, ec);
        if (ec) {
            std::fprintf(err, "pxlfonts: cannot make the directory %s: %s\n", c.dir.c_str(), ec.message().c_str());
            return exit_missing;
        }
    }
    std::vector<std::size_t> to_make;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        wanted& w = fonts[i];
        // Both refusals come before target is built, so neither a refused name nor resolution 0
        // gets into a path.
        if (w.resolution == 0) {
            w.now = wanted::state::failed;
            w.reason = "its resolution lies beyond 1 to " + std::to_string(max_resolution) + " dpi";
        } else if (!takes_font_name(w.name)) {
            w.now = wanted::state::failed;
            w.reason = "a name that METAFONT cannot be given to input";
        } else {
            w.target = joined(c.dir, w.name + "." + std::to_string(w.resolution) + "pk");
            struct stat st;
            // With --force the file is not looked for and the font stays to_make. Otherwise
            // existence decides; the contents are not read.
            if (!c.force && lstat(w.target.c_str(), &st) == 0) w.now = wanted::state::there;
        }
        if (w.now == wanted::state::to_make) {
            to_make.push_back(i);
        } else {
            say_font(w, out);
        }
    }

    if (!to_make.empty()) {
        const std::string mf = on_path("mf");
        if (mf.empty()) {
            std::fputs(no_mf, err);
            return exit_missing;
        }
        // Just a mode given with --mode is compared, not a guessed one. The check waits until here
        // because mode_resolution needs the path of mf.
        if (!c.mode.empty()) {
            const int32_t for_dpi = mode_resolution(mf, mode);
            if (for_dpi != c.dpi) {
                return usage_error(err, "the mode " + mode + " is for " +
                                            (for_dpi == 0 ? std::string("no resolution METAFONT knows")
                                                          : std::to_string(for_dpi) + " dpi") +
                                            ", not " + std::to_string(c.dpi) + " (--dpi)");
            }
        }
        const std::string home = std::filesystem::current_path(ec).string();
        std::vector<font_job> jobs;
        for (std::size_t i : to_make) {
            const wanted& w = fonts[i];
            // Pushed in the order of to_make, so job j belongs to fonts[to_make[j]]; the callback
            // relies on it.
            jobs.push_back({w.name, w.resolution, c.dpi, mode, w.check_sum, w.target, mf, home});
        }
        const int at_once = c.jobs != 0 ? c.jobs : processors();
        progress shown(err, jobs.size());
        std::size_t done = 0;
        shown.draw(done);
        // With several jobs at once, results may come in another order than the jobs; j tells
        // which one it is. The callback changes fonts, done and shown without a lock, so calls to
        // it must not overlap.
        run_jobs(jobs, at_once, [&](std::size_t j, const font_outcome& o) {
            wanted& w = fonts[to_make[j]];
            w.now = o.made ? wanted::state::made : wanted::state::failed;
            w.reason = o.reason;
            // Erase, print, redraw: otherwise the font's line would land behind the progress text
            // when both streams go to one terminal.
            shown.clear();
            say_font(w, out);
            shown.draw(++done);
        });
        shown.clear();
    }

    const auto count = [&](wanted::state s) {
        return static_cast<std::size_t>(
            std::count_if(fonts.begin(), fonts.end(), [&](const wanted& w) { return w.now == s; }));
    };
    const std::size_t made = count(wanted::state::made), there = count(wanted::state::there);
    const std::size_t failed = count(wanted::state::failed);
    // Both short forms ask for all_read, so a run with a refused file gets the full count, even if
    // that is 0 fonts.
    if (fonts.empty() && all_read) {
        std::fputs("pxlfonts: nothing to make: the files use no fonts\n", out);
    } else if (made == 0 && failed == 0 && all_read) {
        std::fprintf(out, "pxlfonts: nothing to make: all %zu font%s already there\n", fonts.size(),
                     fonts.size() == 1 ? " is" : "s are");
    } else {
        std::fprintf(out, "pxlfonts: %zu font%s: %zu made, %zu already there, %zu failed\n", fonts.size(),
                     fonts.size() == 1 ? "" : "s", made, there, failed);
    }
    // ferror catches a write that failed earlier, which a last successful flush would hide. The
    // status is then 1 even if the fonts are in place.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("pxlfonts: cannot write standard output\n", err);
        return exit_missing;
    }
    return failed == 0 && all_read ? exit_all_there : exit_missing;
}

}  // namespace pxlfonts
