#include "pxlfonts/make_font.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "driver/run.h"
#include "driver/run_state.h"
#include "gf/postamble.h"
#include "pxlfonts/resolution.h"
#include "support/messages.h"
#include "support/output_file.h"
#include "support/report.h"

namespace pxlfonts {
namespace {

namespace fs = std::filesystem;

// A private directory of its own, removed with everything in it when the
// object goes.
class scratch_dir {
public:
    scratch_dir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/pxlfontsXXXXXX";
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~scratch_dir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

constexpr char terminal_file[] = "mf.out";

// Runs METAFONT, the program `mf`, in `dir`, with KPSE_DOT set to `home`
// unless it is empty; its exit status, or -1 when it could not be run or did
// not end by exit.
int run_mf(const std::string& mf, const std::string& home, const std::string& dir, const std::string& command) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(terminal_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        if (!home.empty()) setenv("KPSE_DOT", home.c_str(), 1);
        // METAFONT takes every signal as it comes, whatever its maker blocks.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char* argv[] = {"mf", command.c_str(), nullptr};
        execv(mf.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// METAFONT's errors that leave a usable font.
bool harmless(std::string_view error) {
    return error.starts_with("! Strange path") || error.starts_with("! bad pos.") ||
           error.starts_with("! angle(0,0) is taken as zero.");
}

struct mf_errors {
    std::string first;  // the first error line
    bool missing_source = false;
    bool only_harmless = true;
};

mf_errors read_errors(const std::string& dir) {
    mf_errors e;
    std::ifstream in(dir + "/" + terminal_file);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("! ")) continue;
        if (e.first.empty()) e.first = line;
        if (line.starts_with("! I can't find file")) e.missing_source = true;
        if (!harmless(line)) e.only_harmless = false;
    }
    return e;
}

// The GF file METAFONT wrote: NAME.RESOLUTIONgf, at the resolution it
// computed itself.
std::string find_gf(const std::string& dir, const std::string& name) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(name + ".") && file.ends_with("gf")) {
            return entry.path().string();
        }
    }
    return "";
}

// The text a report holds, as a memory stream collects it.
class captured {
public:
    captured() : stream_(open_memstream(&buffer_, &size_)) {}
    ~captured() {
        if (stream_ != nullptr) std::fclose(stream_);
        std::free(buffer_);
    }
    captured(const captured&) = delete;
    captured& operator=(const captured&) = delete;
    std::FILE* stream() const { return stream_; }
    std::string text() {
        std::fflush(stream_);
        return std::string(buffer_ != nullptr ? buffer_ : "", size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// Opens the GF file for a run whose report and hints go to the streams
// given.
bool open_gf(run_state& run, const std::string& gf, std::FILE* report_to, std::FILE* hints_to) {
    run.rep.out = report_to;
    run.rep.hints = hints_to;
    fw_create(run.gf.gf_file, gf.c_str());
    fw_reset(run.gf.gf_file);
    return !fw_open_or_read_failed(run.gf.gf_file);
}

// The font's check sum as its GF postamble gives it; false when the
// postamble cannot be read (the conversion then says why).
bool gf_check_sum(const std::string& gf, uint32_t& check_sum) {
    captured unread;  // the probe's report
    auto probe = std::make_unique<run_state>();
    if (unread.stream() == nullptr || !open_gf(*probe, gf, unread.stream(), unread.stream())) return false;
    try {
        locate_postamble(probe->gf, probe->rep);
        check_sum = static_cast<uint32_t>(read_postamble(probe->gf, probe->rep, probe->char_table).font.check_sum);
        return true;
    } catch (const run_aborted&) {
        return false;
    }
}

// The converter's fatal message: the end of its report's last line, after
// the progress marks of the characters.
std::string fatal_message(const std::string& report) {
    std::string line = report.substr(report.rfind('\n', report.size() - (report.empty() ? 0 : 1)) + 1);
    if (const auto mark = line.rfind(']'); mark != std::string::npos) line.erase(0, mark + 1);
    // The mark of the character the message is about: "[16".
    if (!line.empty() && line[0] == '[') line.erase(0, line.find_first_not_of("0123456789", 1));
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

// The text of a message of the table up to its first number.
bool said_as(const std::string& message, const char* format) {
    const std::string_view fixed = std::string_view(format + 1).substr(0, std::string_view(format + 1).find('%'));
    return message.starts_with(fixed);
}

// The converter's messages for a font that no PXL file can hold.
bool beyond_pxl(const std::string& message) {
    for (const char* m : {msg::left_limit, msg::right_limit, msg::bottom_limit, msg::top_limit, msg::char_too_large,
                          msg::box_too_large, msg::pxl_size_field, msg::pxl_offset_field}) {
        if (said_as(message, m)) return true;
    }
    // The file's own limit, said after the file's name.
    const std::string_view whole_file = msg::pxl_too_large;
    return message.find(whole_file.substr(whole_file.find("%s") + 2)) != std::string::npos;
}

font_outcome failed(std::string reason) { return {false, std::move(reason)}; }

// Not empty, short, and made of ASCII letters, digits and the `others`.
bool letters_digits_and(const std::string& s, std::string_view others) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          others.find(c) != std::string_view::npos;
        if (!fits) return false;
    }
    return true;
}

}  // namespace

bool takes_font_name(const std::string& name) { return letters_digits_and(name, "-_+"); }

bool takes_mode_name(const std::string& mode) { return letters_digits_and(mode, ""); }

int32_t mode_resolution(const std::string& mf, const std::string& mode) {
    if (!takes_mode_name(mode)) return 0;
    scratch_dir scratch;
    if (scratch.path().empty()) return 0;
    const std::string command = "\\mode:=" + mode + ";mode_setup;message\"BDPI= \"&decimal round pixels_per_inch;end.";
    if (run_mf(mf, "", scratch.path(), command) != 0) return 0;
    std::ifstream in(scratch.path() + "/" + terminal_file);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("BDPI= ")) continue;
        const long v = std::strtol(line.c_str() + 6, nullptr, 10);
        return v > 0 && v <= max_resolution ? static_cast<int32_t>(v) : 0;
    }
    return 0;
}

font_outcome make_font(const font_job& job) {
    if (!takes_font_name(job.name)) return failed("a name that METAFONT cannot be given to input");
    scratch_dir scratch;
    if (scratch.path().empty()) return failed(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    const std::string command =
        "\\mode:=" + job.mode + "; mag:=" + mf_mag(job.resolution, job.base) + "; nonstopmode; input " + job.name;
    const int status = run_mf(job.mf, job.home, scratch.path(), command);
    const mf_errors errors = read_errors(scratch.path());
    if (errors.missing_source) return failed("no METAFONT source " + job.name + ".mf");
    if (status < 0) return failed("METAFONT could not be run, or ended by a signal");
    if (status != 0 && !errors.only_harmless) return failed("METAFONT: " + errors.first);
    const std::string gf = find_gf(scratch.path(), job.name);
    if (gf.empty()) {
        return failed(errors.first.empty() ? "METAFONT wrote no GF file" : "METAFONT: " + errors.first);
    }

    uint32_t check_sum = 0;
    if (gf_check_sum(gf, check_sum) && job.check_sum != 0 && check_sum != 0 && check_sum != job.check_sum) {
        char line[120];
        std::snprintf(line, sizeof line, "the PXL check sum %lu differs from the DVI file's %lu",
                      static_cast<unsigned long>(check_sum), static_cast<unsigned long>(job.check_sum));
        return failed(line);
    }

    auto run = std::make_unique<run_state>();
    captured report, hints;
    if (report.stream() == nullptr || hints.stream() == nullptr ||
        !open_gf(*run, gf, report.stream(), hints.stream())) {
        return failed("cannot read METAFONT's GF file");
    }
    run->large_characters = true;
    output_file& out = run->pxl.output;
    out.name = job.target;
    if (open_output_file(out, job.target.c_str(), fileno(run->gf.gf_file.stream)) != output_opened::ready) {
        return failed("cannot create " + job.target +
                      (out.error != 0 ? ": " + std::string(std::strerror(out.error)) : ""));
    }
    if (convert_font(*run) == 0) return {true, ""};
    return failed(conversion_failure(report.text(), hints.text()));
}

std::string conversion_failure(const std::string& report, std::string hints) {
    const std::string message = fatal_message(report);
    if (beyond_pxl(message)) return "too large for a PXL file (" + message + ")";
    // A line beside the report (hint_prefix, "NAME: the system's reason")
    // says what the message alone does not.
    if (const auto end = hints.find('\n'); end != std::string::npos) hints.erase(end);
    if (hints.starts_with(hint_prefix)) hints.erase(0, std::strlen(hint_prefix));
    return "the converter: " + message + (hints.empty() ? "" : " (" + hints + ")");
}

}  // namespace pxlfonts
