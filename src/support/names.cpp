/*
 * Pure string work on file names, built on one test for separators. last_component and
 * extension_dot find where a component or its extension begins. is_device_name combines
 * last_component with upcase_name, and add_default_ext asks it before it looks for a dot.
 * normalize_name stands apart: it builds a new string in one pass from left to right.
 */
#include "support/names.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

// The position of the dot that starts the name's extension: its last dot,
// provided no separator follows it.  npos when the name has no extension.
std::size_t extension_dot(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return dot;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        if (is_separator(name[i])) return std::string_view::npos;
    }
    return dot;
}

}  // namespace

void add_default_ext(std::string& name, std::string_view ext) {
    // The name is its own output here, so "dir/Nul." has already become "NUL" when this returns.
    if (is_device_name(&name, name)) return;
    // A trailing dot counts as an extension, so "a." stays as it is.
    if (extension_dot(name) != std::string::npos) return;
    name += '.';
    name += ext;
}

void strip_ext(std::string& name) {
    std::size_t dot = extension_dot(name);
    if (dot == std::string::npos) return;
    // Walk back to the start of the component. A drive colon stops the walk too, so in "c:.gf" the
    // component is ".gf" and is kept.
    std::size_t start = dot;
    while (start > 0 && name[start - 1] != ':' && !is_separator(name[start - 1])) --start;
    // A component that begins with a dot (.profile) is a name, not an
    // extension.
    if (name[start] == '.') return;
    name.erase(dot);
}

void upcase_name(std::string& name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
}

std::string_view last_component(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_separator(name[i])) start = i + 1;
    }
    return name.substr(start);
}

bool is_device_name(std::string* output, std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    std::string_view last = last_component(name);
    // Longer components are never compared: no device name is near this.
    if (last.size() > 30) return false;
    // The view may look into the string that output points to. Only the copy is read from here on,
    // so the assignment below can overwrite that string.
    std::string copy(last);
    upcase_name(copy);
    for (const reserved_device& dev : device_table) {
        std::string_view entry = dev.name;
        if (copy.compare(0, entry.size(), entry) != 0) continue;
        std::size_t match = entry.size();
        if (match < copy.size() && (copy[match] == ':' || copy[match] == '.')) ++match;
        // No entry of the table is a prefix of another, so once one has matched, no later entry
        // can.
        if (match != copy.size()) return false;
        if (output) *output = entry;
        return true;
    }
    return false;
}

std::string normalize_name(std::string_view source) {
    std::string dest;
    std::size_t p = 0;
    // Reading past the end gives a zero character, which ends the name, so the scans below need no
    // bounds checks.
    auto at = [&](std::size_t i) { return i < source.size() ? source[i] : '\0'; };
    auto ends_name = [](char c) { return c == '\0' || c == ' '; };
    // Copies the next `keep` of `count` characters and passes over the rest.
    auto copy = [&](std::size_t count, std::size_t keep) {
        dest.append(source.substr(p, std::min(count, keep)));
        p += count;
    };

    if (at(0) != '\0' && at(1) == ':') copy(2, 2);
    for (;;) {
        if (ends_name(at(p))) break;
        std::size_t count = 0;
        while (!ends_name(at(p + count)) && at(p + count) != '.' && !is_separator(at(p + count))) ++count;
        copy(count, 8);
        if (ends_name(at(p))) break;
        bool separator = is_separator(at(p));
        copy(1, 1);
        if (separator) continue;
        // This scan doesn't stop at dots: in "a.b.c.d" the extension is "b.c.d", cut to "b.c".
        count = 0;
        while (!ends_name(at(p + count)) && !is_separator(at(p + count))) ++count;
        copy(count, 3);
        if (ends_name(at(p))) break;
        copy(1, 1);
    }
    return dest;
}

const reserved_device* reserved_device_for(std::string_view name) {
    for (const reserved_device& dev : device_table) {
        std::string_view entry = dev.name;
        // The sizes are compared first because a view need not end in a zero byte.
        if (name.size() == entry.size() && strncasecmp(name.data(), entry.data(), entry.size()) == 0) return &dev;
    }
    return nullptr;
}
