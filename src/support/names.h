// File-name utilities, and the reserved device names.
//
// String code only: nothing here looks at a file.  Names are std::string
// and are never cut: a name is used as given, at any length, and only the
// system decides which names are too long (support/name_walk asks it).
// Names follow the old PC path syntax: an optional
// drive prefix (any character and a colon), components separated by slashes
// or backslashes, an extension after a dot.
//
// The reserved device names (NUL, CON, PRN, ...) are recognised in any
// directory and letter case.  On this system they are mapped by
// reserved_device_for: NUL is the null device and CON the terminal; the others have
// no device here and cannot be opened.
#pragma once

#include <string>
#include <string_view>

// Appends a dot and `ext` when the last component has no extension.  A
// reserved device name becomes the bare device name and gets no extension.
void add_default_ext(std::string& name, std::string_view ext);

// Removes the last extension of the last component, unless that component
// begins with a dot (.profile is a name, not an extension).
void strip_ext(std::string& name);

// Maps a to z to A to Z in place; every other byte stays as it is.
void upcase_name(std::string& name);

// True when the last component of `name` is a reserved device name, bare or
// followed by a colon or a dot; `output`, if given, then receives the bare
// upper-case device name (it may be the name itself).
bool is_device_name(std::string* output, std::string_view name);

// The 8.3 form of a name, for the names typed for an old file system: every
// component cut to 8 characters and its extension to 3, the name ending at
// its first blank.  A component that begins with a dot has an empty base
// part, so the rest of it counts as its extension (.profile becomes .pro).
std::string normalize_name(std::string_view source);

// True for the path separators of names: slash and backslash.
inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The name's last component: what follows its last separator.
std::string_view last_component(std::string_view name);

// A reserved device: its name as device_table lists it, and the device it
// is on this system (nullptr where there is none).
struct reserved_device {
    const char* name;
    const char* path;
};

// The reserved device names in the order in which they are tried.
inline constexpr reserved_device device_table[] = {
    {"NUL", "/dev/null"}, {"CON", "/dev/tty"}, {"PRN", nullptr},  {"AUX", nullptr},
    {"LPT1", nullptr},    {"LPT2", nullptr},   {"LPT3", nullptr}, {"COM1", nullptr},
    {"COM2", nullptr},    {"COM3", nullptr},   {"COM4", nullptr},
};

// The device that a name about to be opened stands for: a name equal, in any
// letter case, to an entry of device_table (as is_device_name leaves it).
// nullptr for any other name.
const reserved_device* reserved_device_for(std::string_view name);
