#include "support/names.h"

#include <cstring>
#include <strings.h>

namespace {

// The last dot of the name, provided no separator follows it: the dot that
// starts the name's extension.  nullptr when the name has no extension.
char* extension_dot(char* name) {
    char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    for (char* p = dot + 1; *p; ++p) {
        if (is_separator(*p)) return nullptr;
    }
    return dot;
}

}  // namespace

int16_t str_length(char* s, int capacity) {
    if (capacity >= 0) s[capacity] = '\0';
    return static_cast<int16_t>(std::strlen(s));
}

void str_assign(char* dest, int dest_capacity, char* source, int source_capacity) {
    if (source_capacity >= 0) source[source_capacity] = '\0';
    if (dest_capacity >= 0) {
        std::size_t n = std::strlen(source);
        if (n > static_cast<std::size_t>(dest_capacity)) n = static_cast<std::size_t>(dest_capacity);
        std::memmove(dest, source, n);
        dest[n] = '\0';
        dest[dest_capacity] = '\0';
    } else {
        std::memmove(dest, source, std::strlen(source) + 1);
    }
}

void add_default_ext(char* name, int capacity, char* ext, int ext_capacity) {
    if (capacity >= 0) name[capacity] = '\0';
    if (ext_capacity >= 0) ext[ext_capacity] = '\0';
    if (device_name(name, name)) return;
    // Compared as unsigned 16-bit numbers: a capacity of -1 never stops here.
    auto needed = static_cast<uint16_t>(std::strlen(name) + std::strlen(ext) + 1);
    if (needed > static_cast<uint16_t>(capacity)) return;
    if (extension_dot(name)) return;
    std::strcat(name, ".");
    std::strcat(name, ext);
}

void strip_ext(char* name, int capacity) {
    if (capacity >= 0) name[capacity] = '\0';
    char* dot = extension_dot(name);
    if (!dot) return;
    char* start = dot;
    while (start > name && start[-1] != ':' && !is_separator(start[-1])) --start;
    // A component that begins with a dot (.profile) is a name, not an
    // extension.
    if (*start == '.') return;
    *dot = '\0';
}

void upcase_name(char* name) {
    for (char* p = name; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
    }
}

bool device_name(char* output, const char* name) {
    if (name[0] != '\0' && name[1] == ':') name += 2;
    const char* last = name;
    for (const char* p = name; *p; ++p) {
        if (is_separator(*p)) last = p + 1;
    }
    constexpr std::size_t longest = 30;
    std::size_t length = std::strlen(last);
    if (length > longest) return false;
    char copy[longest + 1];
    std::memcpy(copy, last, length + 1);
    upcase_name(copy);
    for (const reserved_device& dev : device_table) {
        const char* entry = dev.name;
        std::size_t entry_length = std::strlen(entry);
        if (std::strncmp(copy, entry, entry_length) != 0) continue;
        std::size_t match = entry_length;
        if (copy[match] == ':' || copy[match] == '.') ++match;
        if (copy[match] != '\0') return false;
        if (output) std::strcpy(output, entry);
        return true;
    }
    return false;
}

const reserved_device* device_to_open(const char* name) {
    for (const reserved_device& dev : device_table) {
        if (strcasecmp(name, dev.name) == 0) return &dev;
    }
    return nullptr;
}
