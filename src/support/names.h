// File-name utilities on bounded strings, and the reserved device names.
//
// A bounded string is a character buffer with a capacity: a routine given a
// capacity of 0 or more first stores a terminator at that index, cutting the
// string in place (the buffer has room for capacity + 1 characters); a
// capacity of -1 means no limit.  Names follow the old PC path syntax: an
// optional drive prefix (any character and a colon), components separated by
// slashes or backslashes, an extension after a dot.
//
// The reserved device names (NUL, CON, PRN, ...) are recognised in any
// directory and letter case.  On this system they are mapped by
// device_to_open: NUL is the null device and CON the terminal; the others have
// no device here and cannot be opened.
#pragma once

#include <cstdint>

int16_t str_length(char* s, int capacity);
void str_assign(char* dest, int dest_capacity, char* source, int source_capacity);
void add_default_ext(char* name, int capacity, char* ext, int ext_capacity);
void strip_ext(char* name, int capacity);

// Maps a to z to A to Z in place; every other byte stays as it is.
void upcase_name(char* name);

// True when the last component of `name` is a reserved device name, bare or
// followed by a colon or a dot; `output`, if given, then receives the bare
// upper-case device name (it may be the name's own buffer).
bool device_name(char* output, const char* name);

// True for the path separators of names: slash and backslash.
inline bool is_separator(char c) { return c == '/' || c == '\\'; }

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
// letter case, to an entry of device_table (as device_name leaves it).
// nullptr for any other name.
const reserved_device* device_to_open(const char* name);
