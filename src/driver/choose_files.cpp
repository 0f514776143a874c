#include "driver/choose_files.h"

#include <cstdio>

#include "support/messages.h"
#include "support/names.h"

namespace {

struct dialogue {
    run_state& run;
    std::string name;       // the argument or the answer, then as completed
    std::string base_name;  // the input's name without its extension
};

// A byte 0 typed in an answer: no system opens such a name, and the system
// calls would see only the part before it, another file's name.
bool holds_zero(const std::string& name) { return name.find('\0') != std::string::npos; }

// Says `format` with the dialogue's name, then a blank line.  A byte 0 of
// the name is shown as '?', so that the whole name is seen.
void say_failure(dialogue& d, const char* format) {
    std::string shown = d.name;
    for (char& c : shown) {
        if (c == '\0') c = '?';
    }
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
// ends, as at any later read error.
bool open_for_reading(dialogue& d, const std::string& name) {
    file_window& gf = d.run.gf.gf_file;
    fw_assign(gf, name);
    fw_reset(gf);
    if (fw_read_failed(gf)) fatal(d.run.rep, msg::cannot_read, gf.name.c_str());
    return !fw_open_or_read_failed(gf);
}

enum class input_opened { ready, cannot_open, too_long };

// Opens the input under the name as completed and, failing that, under the
// 8.3 form of its last component, for names typed for the old file system;
// the directory is never cut.  The file stays open for both passes.
input_opened open_input(dialogue& d) {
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

// open_input, with the failure message and its blank line.
bool input_ready(dialogue& d, const char* cannot_open) {
    input_opened result = open_input(d);
    if (result == input_opened::cannot_open) say_failure(d, cannot_open);
    return result == input_opened::ready;
}

// The output's name as given, completed: a directory (a trailing slash)
// receives the default name's last component, an existing device or FIFO,
// or a file open in the process (/dev/stdout), is written as named, and any
// other name gets the default extension.
void complete_output_name(dialogue& d) {
    if (!d.name.empty() && d.name.back() == '/') d.name += last_component(d.base_name);
    if (!device_name(nullptr, d.name) && (names_device_or_fifo(d.name) || names_open_file(d.name))) return;
    add_default_ext(d.name, "pxl");
}

const char* refusal(output_opened result, const char* cannot_create) {
    switch (result) {
        case output_opened::is_input:
            return msg::output_is_input;
        case output_opened::is_gf_file:
            return msg::output_is_gf;
        case output_opened::is_report:
            return msg::output_is_report;
        default:
            return cannot_create;
    }
}

// Creates the output under the name as completed, never cut.  False after
// the failure message and its blank line.
bool create_output(dialogue& d, const char* cannot_create) {
    complete_output_name(d);
    if (holds_zero(d.name)) {
        say_failure(d, cannot_create);
        return false;
    }
    if (refuse_if_too_long(d)) return false;
    output_file& out = d.run.pxl.output;
    out.name = d.name;
    // The reserved device names are the operating system's, not files.
    const reserved_device* dev = device_to_open(out.name);
    output_opened result = dev != nullptr && dev->path == nullptr
                               ? output_opened::cannot_create
                               : open_output_file(out, dev ? dev->path : out.name.c_str(), &d.run.gf.gf_file);
    if (result == output_opened::ready) return true;
    say_failure(d, refusal(result, cannot_create));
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
    if (!input_ready(d, msg::cannot_open_arg)) return false;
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
    } while (!input_ready(d, msg::cannot_open_answer));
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
