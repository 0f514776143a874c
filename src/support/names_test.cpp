/*
 * Checks the file-name utilities, mostly by running tables of names and expected results through
 * one function at a time. The table loops use EXPECT and print the name concerned, so one wrong
 * row does not hide the others. The tests of limits, devices and open files depend on the system:
 * they create what they need in a temp_dir and compare with what the running system reports. Each
 * test stands alone, and their order does not matter.
 */
#include "support/names.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

// One row: the name to try, and the bare upper-case name that device_name must store for it.
struct device_case {
    const char* name;
    const char* device;  // nullptr: not a device name
};

TEST(device_name, RecognisesReservedNamesInAnyDirectoryAndCase) {
    const device_case cases[] = {
        {"nul", "NUL"},
        {"Nul:", "NUL"},
        {"con.", "CON"},
        {"c:\\tmp\\prn", "PRN"},
        {"LPT3", "LPT3"},
        {"a:nul", "NUL"},
        {"dir/sub/aux.", "AUX"},
        {"x:y\\com4:", "COM4"},
        {"fonts/Lpt1", "LPT1"},
        {"c:\\tmp\\con.", "CON"},
        {"COM1", "COM1"},
        {"a:b:nul", nullptr},  // only the first colon pair is a drive: "b:nul" is the component
        {"con.txt", nullptr},
        {"NULL", nullptr},
        {"COM5", nullptr},
        {"LPT1x", nullptr},
        {"con:x", nullptr},
        {"nul::", nullptr},
        {"nul.gf", nullptr},
        {"xnul", nullptr},
        {"nul/x", nullptr},  // the device is not the last component
        {"", nullptr},
        {"c:", nullptr},
        {"dir/", nullptr},
        {"CO", nullptr},
    };
    for (const device_case& c : cases) {
        // A value that no device has, so that the check below can tell that a refused name leaves
        // the output unwritten.
        std::string out = "untouched";
        bool is_device = device_name(&out, c.name);
        EXPECT_EQ(is_device, c.device != nullptr) << "name: \"" << c.name << '"';
        if (c.device) {
            EXPECT_EQ(out, c.device) << "name: \"" << c.name << '"';
        } else {
            EXPECT_EQ(out, "untouched") << "name: \"" << c.name << '"';
        }
        // The answer must not depend on whether the caller wants the name back.
        EXPECT_EQ(device_name(nullptr, c.name), is_device) << "without an output buffer: " << c.name;
    }
}

TEST(device_name, LastComponentLongerThan30CharactersIsNoDevice) {
    std::string name = "nul" + std::string(28, ' ');  // 31 characters
    EXPECT_FALSE(device_name(nullptr, name));
    std::string very_long = "dir/" + std::string(300, 'n');
    EXPECT_FALSE(device_name(nullptr, very_long));
    // The path has 304 characters but its last component only 3, so the limit of 30 does not apply
    // to it.
    std::string long_dir = std::string(300, 'd') + "/nul";  // only the last component counts
    EXPECT_TRUE(device_name(nullptr, long_dir));
}

TEST(device_name, OutputMayBeTheNameItself) {
    // Input and output share one string here, as they do in add_default_ext. The drive and
    // directories are dropped, "con:" is copied and raised to "CON:", the colon is passed over,
    // and only then is the string overwritten.
    std::string name = "c:\\some\\dir\\con:";
    EXPECT_TRUE(device_name(&name, name));
    EXPECT_EQ(name, "CON");
}

// One row: the name, the extension to offer without its dot, and the name expected afterwards.
struct ext_case {
    const char* name;
    const char* ext;
    const char* result;
};

// A dot with nothing after it counts as an extension, so "a." stays. So does a dot that begins the
// name, which is why ".gf" gets no second one, while the empty name becomes ".gf". A dot in a
// directory, as in "old.dir/file", does not count.
TEST(add_default_ext, AppendsOnlyWhenTheLastComponentHasNoExtension) {
    const ext_case cases[] = {
        {"com1", "pxl", "COM1"},
        {"dir/Nul.", "pxl", "NUL"},
        {"serif10", "pxl", "serif10.pxl"},
        {"serif10.gf", "pxl", "serif10.gf"},
        {"old.dir\\file", "pxl", "old.dir\\file.pxl"},
        {"old.dir/file", "pxl", "old.dir/file.pxl"},
        {"", "gf", ".gf"},
        {" ", "gf", " .gf"},
        {"dir/", "gf", "dir/.gf"},
        {"a.", "gf", "a."},
        {".gf", "gf", ".gf"},
        {"fonts\\serif10", "gf", "fonts\\serif10.gf"},
        {"c:x", "gf", "c:x.gf"},
    };
    for (const ext_case& c : cases) {
        std::string name = c.name;
        add_default_ext(name, c.ext);
        EXPECT_EQ(name, c.result) << "name: \"" << c.name << "\", extension " << c.ext;
    }
}

TEST(add_default_ext, NamesOfAnyLengthGetTheirExtension) {
    // 5000 is more than PATH_MAX on Linux: adding an extension applies no limit, which is left to
    // name_too_long.
    for (std::size_t length : {125u, 126u, 127u, 128u, 129u, 300u, 5000u}) {
        std::string name(length, 'a');
        add_default_ext(name, "gf");
        EXPECT_EQ(name, std::string(length, 'a') + ".gf") << length << " characters";
    }
    // The last dot of this name is in "x.y", with a separator after it, so "serif10" still counts
    // as having no extension.
    std::string long_dir = std::string(200, 'd') + "/x.y/serif10";
    add_default_ext(long_dir, "pxl");
    EXPECT_EQ(long_dir, std::string(200, 'd') + "/x.y/serif10.pxl");
}

struct strip_case {
    const char* name;
    const char* result;
};

// Only one extension goes, so "a.b.c" keeps "a.b". In "dir\\.x.y" the component begins with a dot,
// and that keeps the whole of it, even the later ".y".
TEST(strip_ext, RemovesOnlyTheLastExtensionOfTheLastComponent) {
    const strip_case cases[] = {
        {"serif10.gf", "serif10"},
        {"serif10.300gf", "serif10"},
        {"a.b.c", "a.b"},
        {".gf", ".gf"},
        {"dir\\.x.y", "dir\\.x.y"},
        {"dir/.x", "dir/.x"},
        {"old.dir\\file", "old.dir\\file"},
        {"old.dir/file", "old.dir/file"},
        {"fonts\\serif10.gf", "fonts\\serif10"},
        {"c:x.gf", "c:x"},
        {"c:.gf", "c:.gf"},
        {"a.", "a"},
        {"", ""},
        {"noext", "noext"},
    };
    for (const strip_case& c : cases) {
        std::string name = c.name;
        strip_ext(name);
        EXPECT_EQ(name, c.result) << "name: \"" << c.name << '"';
    }
    std::string long_name = std::string(300, 'l') + ".300gf";
    strip_ext(long_name);
    EXPECT_EQ(long_name, std::string(300, 'l'));
}

TEST(upcase_name, ChangesOnlyTheLettersAToZ) {
    // The characters just outside the ranges are here: the backquote and brace around a to z, the
    // at sign and bracket around A to Z. The last two bytes are negative where char is signed, and
    // must also pass unchanged.
    std::string name = "abz09.-_AZ`{@[ c:\\x/\xe9\xff";
    upcase_name(name);
    EXPECT_EQ(name, "ABZ09.-_AZ`{@[ C:\\X/\xe9\xff");
}

TEST(device_to_open, MapsTheWholeNameInAnyCaseToThisSystemsDevice) {
    // An assertion, since the lines that follow read through the returned pointer.
    ASSERT_NE(device_to_open("NUL"), nullptr);
    EXPECT_STREQ(device_to_open("nul")->path, "/dev/null");
    EXPECT_STREQ(device_to_open("Con")->path, "/dev/tty");
    for (const char* none : {"PRN", "AUX", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"}) {
        // Two different answers are told apart here: the name is found, so the pointer is not
        // null, but the path in its entry is.
        ASSERT_NE(device_to_open(none), nullptr) << none;
        EXPECT_EQ(device_to_open(none)->path, nullptr) << none << " has no device here";
    }
    // Directories and extensions are not taken off, so only a name already reduced to the bare
    // device matches. "NULL" and "nu" show that neither a longer nor a shorter name will do.
    for (const char* other : {"nul.pxl", "dir/nul", "NULL", "", "nu"}) {
        EXPECT_EQ(device_to_open(other), nullptr) << other;
    }
}

struct normalize_case {
    const char* source;
    const char* result;
};

// In "..\\x.gf" the first dot ends an empty base and the second is an extension of one character,
// so the parent directory survives. In "ab:cdefghijkl" the colon counts as one of the 8 characters
// kept. " .gf" ends at its first character and gives nothing.
TEST(normalize_name, CutsComponentsTo8Dot3) {
    const normalize_case cases[] = {
        {"c:\\fonts\\serif10.300gf", "c:\\fonts\\serif10.300"},
        {"averyverylongname.gf", "averyver.gf"},
        {"dir.ext.more\\file", "dir.ext\\file"},
        {"..\\x.gf", "..\\x.gf"},
        {"ab cd.gf", "ab"},
        {" .gf", ""},
        {"", ""},
        {"./a", "./a"},
        {".profile", ".pro"},
        {"dir/.profile/x", "dir/.pro/x"},
        {"a//b", "a//b"},
        {"verylongdirectory/verylongfilename.extension", "verylong/verylong.ext"},
        {"c:averyverylongname.gfxx", "c:averyver.gfx"},
        {"ab:cdefghijkl", "ab:cdefg"},  // a colon after the second character is ordinary
        {"x:", "x:"},
        {"a.b.c.d", "a.b.c"},  // further dots belong to the extension
        {"abc.", "abc."},
        {"name.gf x/y", "name.gf"},
        {"a/b\\c/", "a/b\\c/"},
    };
    for (const normalize_case& c : cases) {
        EXPECT_EQ(normalize_name(c.source), c.result) << "source: \"" << c.source << '"';
    }
}

TEST(normalize_name, KeepsEveryComponentOfALongName) {
    std::string source;
    // The source has 60 times 16 characters, 960 in all, and 60 times 13, or 780, must remain. Its
    // final slash is kept too, with no component after it.
    for (int i = 0; i < 60; ++i) source += "abcdefghij.xyzw/";  // each cut to abcdefgh.xyz/
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "abcdefgh.xyz/";
    EXPECT_EQ(normalize_name(source), expected);
}

TEST(last_component, IsWhatFollowsTheLastSeparator) {
    EXPECT_EQ(last_component("fonts/cmr10.300gf"), "cmr10.300gf");
    EXPECT_EQ(last_component("c:\\fonts\\cmr10"), "cmr10");
    EXPECT_EQ(last_component("a/b\\c"), "c");
    EXPECT_EQ(last_component("dir/"), "");
    EXPECT_EQ(last_component("cmr10"), "cmr10");
    EXPECT_EQ(last_component(""), "");
}

// Names at and beyond the system's limits, built in a private directory:
// a component of NAME_MAX characters is a name, one more is not; a path of
// PATH_MAX - 1 characters is a name, PATH_MAX is not.
TEST(name_too_long, FollowsTheSystemsLimitsOfComponentAndPath) {
    temp_dir dir;
    // Declared after `dir`, so it is destroyed before it.
    cwd_in here(dir);
    // The same question that name_too_long asks for a name's first component.
    long name_max = pathconf(".", _PC_NAME_MAX);
    ASSERT_GT(name_max, 0);
    const auto component = static_cast<std::size_t>(name_max);
    // No such file exists; the failed lookup must not be taken for a name too long.
    EXPECT_FALSE(name_too_long(std::string(component, 'c')));
    EXPECT_TRUE(name_too_long(std::string(component + 1, 'c')));
    EXPECT_FALSE(name_too_long("sub/" + std::string(component, 'c')));
    // The long component is not the last one here, so every component has to be measured.
    EXPECT_TRUE(name_too_long(std::string(component + 1, 'c') + "/x"));
    // This directory does not exist and cannot be asked, so NAME_MAX decides.
    EXPECT_TRUE(name_too_long("missing/" + std::string(component + 1, 'c')));
    // 301 characters in all, but two components of 150, each within the usual 255.
    EXPECT_FALSE(name_too_long(std::string(300, 'd').insert(150, "/")));

    // A path of short components: only its whole length counts.
    std::string path;
    while (path.size() < PATH_MAX - 1) path += "d/";
    // The loop overshoots to PATH_MAX, an even number, and this cuts the last slash off. One more
    // character then makes the path too long by its size alone.
    path.resize(PATH_MAX - 1);
    EXPECT_FALSE(name_too_long(path));
    EXPECT_TRUE(name_too_long(path + "x"));
    for (const char* name : {"", "nul", "cmr10.300gf", "/", "a//b"}) EXPECT_FALSE(name_too_long(name)) << name;
}

TEST(names_device_or_fifo, AreDevicesAndFifosTheirLinksFollowed) {
    temp_dir dir;
    // A FIFO without a reader would block a writer that opens it; the function only asks for its
    // status, so the test does not hang.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null-link").c_str()), 0);
    ASSERT_EQ(symlink("fifo", dir.file("fifo-link").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir.file("dangling").c_str()), 0);
    dir.write("regular", {1, 2});
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);
    for (const char* name : {"fifo", "null-link", "fifo-link"}) {
        EXPECT_TRUE(names_device_or_fifo(dir.file(name))) << name;
    }
    EXPECT_TRUE(names_device_or_fifo("/dev/null"));
    // The first two exist but are neither device nor FIFO; for the last two the status call itself
    // fails, which also means false.
    for (const char* name : {"regular", "directory", "dangling", "missing"}) {
        EXPECT_FALSE(names_device_or_fifo(dir.file(name))) << name;
    }
}

// The links of /proc that stand for a file the process holds open, reached
// directly or through other links; never a file that a link merely names.
TEST(names_open_file, AreTheLinksOfProcToOpenFiles) {
    temp_dir dir;
    if (access("/proc/self/fd/0", F_OK) != 0) GTEST_SKIP() << "no /proc here";
    dir.write("regular", {1, 2});
    ASSERT_EQ(symlink("/proc/self/fd/2", dir.file("error-link").c_str()), 0);
    // Its target is relative, so it is found only if it is looked up in the link's own directory.
    // Two links are then read before the walk arrives in /proc.
    ASSERT_EQ(symlink("error-link", dir.file("link-to-link").c_str()), 0);
    ASSERT_EQ(symlink("regular", dir.file("regular-link").c_str()), 0);
    for (const char* name : {"error-link", "link-to-link"}) EXPECT_TRUE(names_open_file(dir.file(name))) << name;
    EXPECT_TRUE(names_open_file("/proc/self/fd/1"));
    // "regular-link" is followed to a plain file outside /proc, where the walk ends with false;
    // "missing" ends it at the first lstat.
    for (const char* name : {"regular", "regular-link", "missing"}) {
        EXPECT_FALSE(names_open_file(dir.file(name))) << name;
    }
}

}  // namespace
