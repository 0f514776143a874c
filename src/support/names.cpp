/*
 * Works out what a file name refers to, partly from its text and partly by asking the system. The
 * text half cuts a name at its drive prefix, separators and dots; device_name does so through
 * last_component and upcase_name before it tries device_table. add_default_ext relies on that to
 * reduce a device name to its bare form, the form that device_to_open matches. name_too_long,
 * names_device_or_fifo and names_open_file look at the file system as it is at the moment of the
 * call, and nothing is kept between calls.
 */
#include "support/names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <strings.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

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
    // The view passed in looks into the very string that is written; device_name has finished
    // reading it before it assigns from the static table. This comes before the extension check,
    // which would leave "Nul." as it is because of its dot.
    if (device_name(&name, name)) return;
    if (extension_dot(name) != std::string::npos) return;
    name += '.';
    name += ext;
}

void strip_ext(std::string& name) {
    std::size_t dot = extension_dot(name);
    if (dot == std::string::npos) return;
    // A drive's colon stops the walk back as a separator does, so in "c:.gf" the component starts
    // at its dot and is kept.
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

bool device_name(std::string* output, std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    std::string_view last = last_component(name);
    // Longer components are never compared: no device name is near this.
    if (last.size() > 30) return false;
    std::string copy(last);
    upcase_name(copy);
    for (const reserved_device& dev : device_table) {
        std::string_view entry = dev.name;
        if (copy.compare(0, entry.size(), entry) != 0) continue;
        std::size_t match = entry.size();
        if (match < copy.size() && (copy[match] == ':' || copy[match] == '.')) ++match;
        // No entry is a prefix of another, so no later one can fit either: "nul.gf" matches NUL,
        // passes over the dot and fails with 4 of its 6 characters used.
        if (match != copy.size()) return false;
        if (output) *output = entry;
        return true;
    }
    return false;
}

std::string normalize_name(std::string_view source) {
    std::string dest;
    std::size_t p = 0;
    // Past the end this reads as a terminator, so the scans below can look ahead without checking
    // bounds.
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
        count = 0;
        while (!ends_name(at(p + count)) && !is_separator(at(p + count))) ++count;
        // Further dots do not stop this count: in "a.b.c.d" the extension is "b.c.d", of which
        // "b.c" is kept.
        copy(count, 3);
        if (ends_name(at(p))) break;
        copy(1, 1);
    }
    return dest;
}

bool name_too_long(const std::string& name) {
    // PATH_MAX counts the terminator.
    if (name.size() >= PATH_MAX) return true;
    for (std::size_t start = 0; start < name.size();) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        // Every file system takes components of the POSIX minimum.
        if (end - start > _POSIX_NAME_MAX) {
            std::string dir = start == 0 ? std::string(".") : name.substr(0, start);
            errno = 0;
            long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
            // pathconf returns -1 both for a directory that cannot be asked and for one that
            // states no limit.
            if (limit <= 0) limit = NAME_MAX;
            if (end - start > static_cast<std::size_t>(limit)) return true;
        }
        start = end + 1;
    }
    struct stat st;
    // Any other failure, such as ENOENT, says nothing about length, so a name still to be created
    // passes.
    return stat(name.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

bool names_device_or_fifo(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

bool names_open_file(const std::string& name) {
    std::string path = name;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        std::size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        struct statfs fs;
        // What counts is the file system that holds the link, so this is asked before the link is
        // read.
        if (statfs(dir.empty() ? "." : dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) return true;
        std::string to(static_cast<std::size_t>(PATH_MAX), '\0');
        ssize_t n = readlink(path.c_str(), to.data(), to.size());
        // readlink does not report a cut: a full buffer may hold only part of the target.
        if (n <= 0 || static_cast<std::size_t>(n) == to.size()) return false;
        to.resize(static_cast<std::size_t>(n));
        // A relative target starts from the link's own directory: "a/l" holding "f" leads to
        // "a/f".
        path = to[0] == '/' ? to : dir + to;
    }
    return false;
}

const reserved_device* device_to_open(std::string_view name) {
    for (const reserved_device& dev : device_table) {
        std::string_view entry = dev.name;
        // Comparing the sizes first keeps strncasecmp inside the view, which need not end in a
        // terminator. The entry found may have a null path.
        if (name.size() == entry.size() && strncasecmp(name.data(), entry.data(), entry.size()) == 0) return &dev;
    }
    return nullptr;
}
