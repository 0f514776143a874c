/*
 * Tests for the name functions, mostly as tables of inputs and expected results run through one
 * loop per table. The loops use non-fatal expectations that print the name concerned, so one run
 * reports each failing row. Long names are built in code, since the functions must work at lengths
 * that would be awkward to write out. No test touches the file system.
 */
#include "support/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input and the bare upper-case name that is_device_name should store for it.
struct device_case {
    const char* name;
    const char* device;  // nullptr: not a device name
};

TEST(is_device_name, RecognisesReservedNamesInAnyDirectoryAndCase) {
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
        // The sentinel shows that a name which is no device leaves the output string alone.
        std::string out = "untouched";
        bool is_device = is_device_name(&out, c.name);
        EXPECT_EQ(is_device, c.device != nullptr) << "name: \"" << c.name << '"';
        if (c.device) {
            EXPECT_EQ(out, c.device) << "name: \"" << c.name << '"';
        } else {
            EXPECT_EQ(out, "untouched") << "name: \"" << c.name << '"';
        }
        // The output is optional, and leaving it out must not change the answer.
        EXPECT_EQ(is_device_name(nullptr, c.name), is_device) << "without an output buffer: " << c.name;
    }
}

TEST(is_device_name, LastComponentLongerThan30CharactersIsNoDevice) {
    // One character past the limit of 30, so the function returns before it compares anything with
    // the table.
    std::string name = "nul" + std::string(28, ' ');  // 31 characters
    EXPECT_FALSE(is_device_name(nullptr, name));
    std::string very_long = "dir/" + std::string(300, 'n');
    EXPECT_FALSE(is_device_name(nullptr, very_long));
    // The limit applies after the directory is split off: the whole name has 304 characters, but
    // its last component has three.
    std::string long_dir = std::string(300, 'd') + "/nul";  // only the last component counts
    EXPECT_TRUE(is_device_name(nullptr, long_dir));
}

TEST(is_device_name, OutputMayBeTheNameItself) {
    // The view passed as the name looks into the very string that is assigned, so this fails if
    // the function reads the view after storing its result.
    std::string name = "c:\\some\\dir\\con:";
    EXPECT_TRUE(is_device_name(&name, name));
    EXPECT_EQ(name, "CON");
}

// The extension is given without its dot, which add_default_ext supplies.
struct ext_case {
    const char* name;
    const char* ext;
    const char* result;
};

// The rows cover both early returns, for a device name and for an extension already there, and the
// plain append. An empty last component still gets the extension, so "dir/" becomes "dir/.gf",
// while a dot in a directory name doesn't count as one.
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
    for (std::size_t length : {125u, 126u, 127u, 128u, 129u, 300u, 5000u}) {
        std::string name(length, 'a');
        add_default_ext(name, "gf");
        EXPECT_EQ(name, std::string(length, 'a') + ".gf") << length << " characters";
    }
    // The last dot of this name is in "x.y", before the final slash. extension_dot finds it, meets
    // the slash behind it and reports no extension, so ".pxl" is appended.
    std::string long_dir = std::string(200, 'd') + "/x.y/serif10";
    add_default_ext(long_dir, "pxl");
    EXPECT_EQ(long_dir, std::string(200, 'd') + "/x.y/serif10.pxl");
}

// A name and what strip_ext should leave of it; the two are equal where nothing may be removed.
struct strip_case {
    const char* name;
    const char* result;
};

// In "dir\\.x.y" the last dot is not the first character of its component, yet nothing is removed,
// because the component itself begins with a dot. "a.b.c" loses only ".c", and "a." loses its bare
// dot.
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
    // The backquote and brace are the neighbours of a and z, the at sign and bracket those of A
    // and Z, so a range that is off by one shows here. The last two bytes lie outside ASCII and
    // must pass through whether char is signed or not.
    std::string name = "abz09.-_AZ`{@[ c:\\x/\xe9\xff";
    upcase_name(name);
    EXPECT_EQ(name, "ABZ09.-_AZ`{@[ C:\\X/\xe9\xff");
}

TEST(reserved_device_for, MapsTheWholeNameInAnyCaseToThisSystemsDevice) {
    ASSERT_NE(reserved_device_for("NUL"), nullptr);
    EXPECT_STREQ(reserved_device_for("nul")->path, "/dev/null");
    EXPECT_STREQ(reserved_device_for("Con")->path, "/dev/tty");
    for (const char* none : {"PRN", "AUX", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"}) {
        // This assertion is fatal, so the test stops here instead of reading path through a null
        // pointer on the next line.
        ASSERT_NE(reserved_device_for(none), nullptr) << none;
        EXPECT_EQ(reserved_device_for(none)->path, nullptr) << none << " has no device here";
    }
    // The function compares the whole name: it strips no directory, colon or extension, which is
    // the work of is_device_name. "NULL" and "nu" already differ from "NUL" in length.
    for (const char* other : {"nul.pxl", "dir/nul", "NULL", "", "nu"}) {
        EXPECT_EQ(reserved_device_for(other), nullptr) << other;
    }
}

struct normalize_case {
    const char* source;
    const char* result;
};

// In "dir.ext.more\\file" the base is "dir" and the extension "ext.more", cut to "ext"; the
// backslash then starts a new component with fresh limits. The drive prefix of
// "c:averyverylongname.gfxx" doesn't count towards the eight characters. In "..\\x.gf" the first
// dot ends an empty base and the second is the extension, so the parent directory survives.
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
    // Each round adds 16 characters, of which 13 remain, so 960 characters become 780 and the
    // limits must start afresh in each component.
    for (int i = 0; i < 60; ++i) source += "abcdefghij.xyzw/";  // each cut to abcdefgh.xyz/
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "abcdefgh.xyz/";
    EXPECT_EQ(normalize_name(source), expected);
}

// Both kinds of separator count, even mixed in one name, and a name that ends in one has an empty
// last component.
TEST(last_component, IsWhatFollowsTheLastSeparator) {
    EXPECT_EQ(last_component("fonts/cmr10.300gf"), "cmr10.300gf");
    EXPECT_EQ(last_component("c:\\fonts\\cmr10"), "cmr10");
    EXPECT_EQ(last_component("a/b\\c"), "c");
    EXPECT_EQ(last_component("dir/"), "");
    EXPECT_EQ(last_component("cmr10"), "cmr10");
    EXPECT_EQ(last_component(""), "");
}

}  // namespace
