#include "driver/choose_files.h"

#include <cstring>

#include "support/names.h"

namespace {

constexpr int name_capacity = 128;

struct dialogue {
    run_state& run;
    char name_buf[name_capacity + 1] = {};
    char base_name[name_capacity + 1] = {};
    char gf_ext[3] = "gf";
    char pxl_ext[4] = "pxl";
};

// Opens the input under the name as completed and, failing that, under the
// 8.3 form of its last component, for names typed for the old file system;
// the directory is never cut.  The file stays open for both passes.
bool open_input(dialogue& d) {
    file_window& gf = d.run.gf.gf_file;
    add_default_ext(d.name_buf, name_capacity, d.gf_ext, -1);
    fw_assign(gf, d.name_buf, name_capacity);
    fw_reset(gf, false);
    if (!fw_error(gf)) return true;
    const char* last = d.name_buf;
    for (const char* p = d.name_buf; *p != '\0'; ++p) {
        if (is_separator(*p)) last = p + 1;
    }
    char short_name[name_capacity + 1];
    auto dir_length = static_cast<std::size_t>(last - d.name_buf);
    std::memcpy(short_name, d.name_buf, dir_length);
    normalize_name(short_name + dir_length, last, static_cast<int>(sizeof short_name - dir_length));
    if (short_name[dir_length] == '\0' || std::strcmp(short_name, d.name_buf) == 0) return false;
    fw_assign_exact(gf, short_name);
    fw_reset(gf, false);
    return !fw_error(gf);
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
    add_default_ext(d.name_buf, name_capacity, d.pxl_ext, -1);
    fw_assign(d.run.pxl.pxl_file, d.name_buf, name_capacity);
    output_opened result = open_output(d.run.output, d.run.pxl.pxl_file, &d.run.gf.gf_file);
    if (result == output_opened::ready) return true;
    say(d.run.rep, refusal(result, cannot_create), d.name_buf);
    say_text(d.run.rep, msg::blank_line);
    return false;
}

// Shows the prompt, then reads the answer into name_buf: the line up to its
// line feed or carriage return, at most 128 characters, the rest of the
// line skipped.
void ask(dialogue& d, const char* prompt, const char* argument) {
    say(d.run.rep, prompt, argument);
    flush_report(d.run.rep);
    if (!read_input_line(d.name_buf, name_capacity)) fatal_text(d.run.rep, msg::input_ended);
    skip_input_line();
}

bool from_command_line(dialogue& d, int count, char** args) {
    str_assign(d.name_buf, name_capacity, args[0], -1);
    str_assign(d.base_name, name_capacity, d.name_buf, name_capacity);
    strip_ext(d.base_name, name_capacity);
    if (!open_input(d)) {
        say(d.run.rep, msg::cannot_open_arg, d.name_buf);
        say_text(d.run.rep, msg::blank_line);
        return false;
    }
    str_assign(d.name_buf, name_capacity, count == 1 ? d.base_name : args[1], -1);
    return create_output(d, msg::cannot_create_arg);
}

}  // namespace

void choose_files(run_state& run, int count, char** args) {
    fw_create(run.gf.gf_file, "gffile.dat", 1);
    fw_create(run.pxl.pxl_file, "pxlfile.dat", 1);
    dialogue d{run};
    if ((count == 1 || count == 2) && from_command_line(d, count, args)) return;

    for (;;) {
        ask(d, msg::input_prompt, "");
        if (open_input(d)) break;
        say(run.rep, msg::cannot_open_answer, d.name_buf);
        say_text(run.rep, msg::blank_line);
    }
    str_assign(d.base_name, name_capacity, d.name_buf, name_capacity);
    strip_ext(d.base_name, name_capacity);

    for (;;) {
        ask(d, msg::output_prompt, d.base_name);
        if (str_length(d.name_buf, name_capacity) == 0) {
            str_assign(d.name_buf, name_capacity, d.base_name, name_capacity);
        }
        if (std::strcmp(d.name_buf, " ") == 0) std::strcpy(d.name_buf, "nul");
        if (create_output(d, msg::cannot_create_answer)) return;
    }
}
