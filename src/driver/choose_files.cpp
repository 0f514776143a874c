#include "driver/choose_files.h"

#include <cstring>
#include <sys/stat.h>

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

// Opens the input under its 8.3 form and, failing that, under the name as
// given: the file system here keeps long names (cmr10.600gf).  The second
// pass over the file reopens whichever name worked.
bool open_input(dialogue& d) {
    file_window& gf = d.run.gf.gf_file;
    add_default_ext(d.name_buf, name_capacity, d.gf_ext, -1);
    fw_assign(gf, d.name_buf, name_capacity);
    fw_reset(gf, false);
    if (fw_error(gf) && std::strcmp(gf.name, d.name_buf) != 0) {
        fw_assign_exact(gf, d.name_buf);
        fw_reset(gf, false);
    }
    return !fw_error(gf);
}

// True when `name`, about to be created, is the regular file open as input.
bool names_the_input(dialogue& d, const char* name) {
    std::FILE* input = d.run.gf.gf_file.stream;
    struct stat in, out;
    if (device_to_open(name) || fstat(fileno(input), &in) != 0 || !S_ISREG(in.st_mode)) return false;
    if (stat(name, &out) != 0) return false;  // not there yet: a new file
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

enum class outcome { created, refused, failed };

outcome create_output(dialogue& d) {
    pxl_writer& pxl = d.run.pxl;
    add_default_ext(d.name_buf, name_capacity, d.pxl_ext, -1);
    fw_assign(pxl.pxl_file, d.name_buf, name_capacity);
    if (names_the_input(d, pxl.pxl_file.name)) {
        fw_close(pxl.pxl_file);
        return outcome::refused;
    }
    fw_rewrite(pxl.pxl_file, false);
    if (fw_error(pxl.pxl_file)) return outcome::failed;
    remember_pxl_file(pxl);
    return outcome::created;
}

void report_output_failure(dialogue& d, outcome result, const char* cannot_create) {
    say(d.run.rep, result == outcome::refused ? msg::output_is_input : cannot_create, d.name_buf);
    say_text(d.run.rep, msg::blank_line);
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
    outcome result = create_output(d);
    if (result != outcome::created) {
        report_output_failure(d, result, msg::cannot_create_arg);
        return false;
    }
    return true;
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
        outcome result = create_output(d);
        if (result == outcome::created) return;
        report_output_failure(d, result, msg::cannot_create_answer);
    }
}
