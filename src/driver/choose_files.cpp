#include "driver/choose_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/file_window.h"
#include "support/messages.h"
#include "support/name_walk.h"
#include "support/names.h"
#include "support/output_file.h"
#include "support/report.h"

namespace {

struct dialogue {
    run_state& run;
    std::string name;       // the argument or the answer, then as completed
    std::string base_name;  // the input's name without its extension
    int reason = 0;         // the system's reason why the input could not be opened
};

// A byte 0 typed in an answer: no system opens such a name, and the system
// calls would see only the part before it, another file's name.
bool holds_zero(const std::string& name) { return name.find('\0') != std::string::npos; }

// Says `format` with the dialogue's name, then a blank line.  A byte 0 of
// the name is shown as '?', so that the whole name is seen.
void say_failure(dialogue& d, const char* format) {
    std::string shown = d.name;
    std::replace(shown.begin(), shown.end(), '\0', '?');
    say(d.run.rep, format, shown.c_str());
    say_text(d.run.rep, msg::blank_line);
}

// A name the system would refuse for its length is said so, rather than
// left to fail as a file that cannot be opened or created.
bool refuse_if_too_long(dialogue& d) {
    if (!name_too_long(d.name)) return false;
    say_failure(d, msg::name_too_long);
    return true;
}

// Opens gf_file under `name`; true when it is open.  A file that opens but
// whose first block cannot be read is no file to ask for again: the run
// ends, as at any later read error.  So does a file that cannot be read
// from its end, as a GF file is read first: a FIFO, a socket, a terminal.
bool open_for_reading(dialogue& d, const std::string& name) {
    file_window& gf = d.run.gf.gf_file;
    fw_assign(gf, name);
    fw_reset(gf, true);
    if (gf.one_way || fw_read_failed(gf)) {
        hint(d.run.rep, gf.name.c_str(), "%s", std::strerror(gf.one_way ? ESPIPE : gf.reason));
        fatal(d.run.rep, msg::cannot_read, gf.name.c_str());
    }
    if (gf.stream == nullptr && d.reason == 0) d.reason = gf.reason;
    return gf.stream != nullptr;
}

// True when the open input is the regular file that descriptor `fd` writes.
bool input_is(const dialogue& d, int fd) {
    struct stat in, s;
    const file_window& gf = d.run.gf.gf_file;
    if (gf.stream == nullptr || fstat(fileno(gf.stream), &in) != 0 || !S_ISREG(in.st_mode)) return false;
    return fstat(fd, &s) == 0 && same_file(s, in);
}

// True when the open input is the file that the report goes to, the
// program's standard output or error: the report would go into the font.
bool input_is_report(const dialogue& d) { return input_is(d, STDOUT_FILENO) || input_is(d, STDERR_FILENO); }

enum class input_opened { ready, cannot_open, too_long };

// Opens the input under the name as completed and, failing that, under the
// 8.3 form of its last component, for names typed for the old file system;
// the directory is never cut.  The file stays open for both passes.
input_opened open_input(dialogue& d) {
    d.reason = 0;
    add_default_ext(d.name, "gf");
    if (holds_zero(d.name)) return input_opened::cannot_open;
    if (refuse_if_too_long(d)) return input_opened::too_long;
    if (open_for_reading(d, d.name)) return input_opened::ready;
    std::string_view last = last_component(d.name);
    std::string short_name = normalize_name(last);
    if (short_name.empty()) return input_opened::cannot_open;
    short_name.insert(0, d.name, 0, d.name.size() - last.size());
    if (short_name == d.name) return input_opened::cannot_open;
    return open_for_reading(d, short_name) ? input_opened::ready : input_opened::cannot_open;
}

// After open_input: the failure message and its blank line, with the
// system's reason beside them.  An input that is the report's own file is
// refused too.
bool input_said(dialogue& d, input_opened result, const char* cannot_open) {
    if (result == input_opened::cannot_open) {
        say_failure(d, cannot_open);
        if (d.reason != 0) hint(d.run.rep, d.name.c_str(), "%s", std::strerror(d.reason));
    }
    if (result == input_opened::ready && input_is_report(d)) {
        fw_close(d.run.gf.gf_file);
        say_failure(d, msg::input_is_report);
        return false;
    }
    return result == input_opened::ready;
}

// The output's name as given, completed, and what it reaches: a directory
// (a trailing slash) receives the default name's last component, a name
// that reaches a device, a FIFO, a terminal or a file open in the process
// (/dev/stdout) is written as named, and any other name gets the default
// extension.  A reserved device name is left for create_output to map.
std::optional<output_place> complete_output_name(dialogue& d) {
    if (!d.name.empty() && d.name.back() == '/') d.name += last_component(d.base_name);
    if (!is_device_name(nullptr, d.name) && !holds_zero(d.name)) {
        output_place as_given = walk_output_name(d.name, true);
        if (written_as_named(as_given)) return as_given;
    }
    add_default_ext(d.name, "pxl");
    return std::nullopt;
}

// The input's descriptor, which the output must not be.
int input_descriptor(const dialogue& d) {
    const file_window& gf = d.run.gf.gf_file;
    return gf.stream ? fileno(gf.stream) : -1;
}

const char* refusal(output_opened result, const char* cannot_create) {
    switch (result) {
        case output_opened::is_input:
            return msg::output_is_input;
        case output_opened::is_gf_file:
            return msg::output_is_gf;
        case output_opened::is_report:
            return msg::output_is_report;
        case output_opened::is_terminal:
            return msg::output_is_terminal;
        default:
            return cannot_create;
    }
}

// Creates the output under the name as completed, never cut.  False after
// the failure message and its blank line.
bool create_output(dialogue& d, const char* cannot_create) {
    std::optional<output_place> as_named = complete_output_name(d);
    if (holds_zero(d.name)) {
        say_failure(d, cannot_create);
        return false;
    }
    if (refuse_if_too_long(d)) return false;
    output_file& out = d.run.pxl.output;
    out.name = d.name;
    out.before_waiting = [&rep = d.run.rep](const output_file& o) {
        hint(rep, o.name.c_str(), "waiting for another program's lock on it");
    };
    // The reserved device names are the operating system's, not files.
    const reserved_device* dev = reserved_device_for(out.name);
    output_opened result = output_opened::cannot_create;
    if (dev != nullptr && dev->path == nullptr) {
        out.error = ENODEV;
    } else {
        output_place at = as_named ? std::move(*as_named) : walk_output_name(dev ? dev->path : out.name);
        result = open_output_at(out, std::move(at), input_descriptor(d));
    }
    if (result == output_opened::ready) return true;
    say_failure(d, refusal(result, cannot_create));
    if (result == output_opened::cannot_create && out.error != 0) {
        hint(d.run.rep, d.name.c_str(), "%s", std::strerror(out.error));
    }
    return false;
}

// Shows the prompt, then reads the answer: the line up to its line feed or
// carriage return, whole, the line end skipped.
void ask(dialogue& d, const char* prompt, const char* argument) {
    say(d.run.rep, prompt, argument);
    flush_report(d.run.rep);
    if (!read_input_line(d.name)) fatal_text(d.run.rep, msg::input_ended);
    skip_input_line();
}

void take_base_name(dialogue& d, const std::string& name) {
    d.base_name = name;
    strip_ext(d.base_name);
}

bool from_command_line(dialogue& d, int count, char** args) {
    d.name = args[0];
    take_base_name(d, d.name);
    // An input that is the report's own file ends the run before the report
    // says a word: every byte said would go into the font.  Only standard
    // error, where it is not the input too, says why.
    input_opened result = open_input(d);
    if (result == input_opened::ready && input_is_report(d)) {
        if (!input_is(d, STDERR_FILENO)) {
            hint(d.run.rep, d.name.c_str(), "is the standard output or error; the report would go into it");
        }
        fw_close(d.run.gf.gf_file);
        abort_run();
    }
    if (!input_said(d, result, msg::cannot_open_arg)) return false;
    // An empty name is none: the default, as an empty answer is.
    d.name = count == 1 || args[1][0] == '\0' ? d.base_name : std::string(args[1]);
    return create_output(d, msg::cannot_create_arg);
}

}  // namespace

void choose_files(run_state& run, int count, char** args) {
    fw_create(run.gf.gf_file, "gffile.dat");
    dialogue d{run, {}, {}};
    if ((count == 1 || count == 2) && from_command_line(d, count, args)) return;

    do {
        ask(d, msg::input_prompt, "");
    } while (!input_said(d, open_input(d), msg::cannot_open_answer));
    take_base_name(d, d.name);

    for (;;) {
        ask(d, msg::output_prompt, d.base_name.c_str());
        if (d.name.empty()) d.name = d.base_name;
        if (d.name == " ") d.name = "nul";
        if (create_output(d, msg::cannot_create_answer)) return;
    }
}

void skip_input_line() {
    while (!std::feof(stdin)) {
        int c = std::getchar();
        if (c == '\n' || c == '\r' || c == EOF) return;
    }
}

bool read_input_line(std::string& line) {
    line.clear();
    int c = std::getchar();
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && c != '\r') {
        line.push_back(static_cast<char>(c));
        c = std::getchar();
    }
    if (c != EOF) std::ungetc(c, stdin);
    return true;
}
