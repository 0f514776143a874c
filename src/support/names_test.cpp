#include "support/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A name buffer of the dialogue's size: 128 characters and a terminator,
// with guard bytes behind it that no routine may touch.
struct name_buffer {
    explicit name_buffer(const std::string& s) {
        std::memset(text, 0, sizeof text);
        std::memset(guard, 0x55, sizeof guard);
        std::snprintf(text, sizeof text, "%s", s.c_str());
    }
    bool guard_intact() const {
        for (unsigned char g : guard) {
            if (g != 0x55) return false;
        }
        return true;
    }
    char text[129];
    unsigned char guard[16];
};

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
        char out[64] = "untouched";
        bool is_device = device_name(out, c.name);
        EXPECT_EQ(is_device, c.device != nullptr) << "name: \"" << c.name << '"';
        if (c.device) {
            EXPECT_STREQ(out, c.device) << "name: \"" << c.name << '"';
        } else {
            EXPECT_STREQ(out, "untouched") << "name: \"" << c.name << '"';
        }
        EXPECT_EQ(device_name(nullptr, c.name), is_device) << "without an output buffer: " << c.name;
    }
}

TEST(device_name, LastComponentLongerThan30CharactersIsNoDevice) {
    std::string name = "nul" + std::string(28, ' ');  // 31 characters
    EXPECT_FALSE(device_name(nullptr, name.c_str()));
    std::string very_long = "dir/" + std::string(300, 'n');
    EXPECT_FALSE(device_name(nullptr, very_long.c_str()));
    std::string long_dir = std::string(300, 'd') + "/nul";  // only the last component counts
    EXPECT_TRUE(device_name(nullptr, long_dir.c_str()));
}

TEST(device_name, OutputMayBeTheNamesOwnBuffer) {
    char name[] = "c:\\some\\dir\\con:";
    EXPECT_TRUE(device_name(name, name));
    EXPECT_STREQ(name, "CON");
}

struct ext_case {
    const char* name;
    const char* ext;
    const char* result;
};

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
        name_buffer b(c.name);
        char ext[8];
        std::snprintf(ext, sizeof ext, "%s", c.ext);
        add_default_ext(b.text, 128, ext, -1);
        EXPECT_STREQ(b.text, c.result) << "name: \"" << c.name << "\", extension " << c.ext;
        EXPECT_TRUE(b.guard_intact());
    }
}

TEST(add_default_ext, NameThatWouldOutgrowTheCapacityStaysWithoutExtension) {
    char gf[] = "gf";
    name_buffer fits(std::string(125, 'a'));  // 125 + 2 + 1 = 128: fits exactly
    add_default_ext(fits.text, 128, gf, -1);
    EXPECT_EQ(std::string(fits.text), std::string(125, 'a') + ".gf");
    EXPECT_TRUE(fits.guard_intact());

    name_buffer too_long(std::string(126, 'a'));  // 126 + 2 + 1 exceeds 128
    add_default_ext(too_long.text, 128, gf, -1);
    EXPECT_EQ(std::string(too_long.text), std::string(126, 'a'));

    name_buffer full(std::string(128, 'a'));
    add_default_ext(full.text, 128, gf, -1);
    EXPECT_EQ(std::string(full.text), std::string(128, 'a'));
    EXPECT_TRUE(full.guard_intact());
}

TEST(add_default_ext, CapacitiesCutTheNameAndTheExtensionFirst) {
    char name[32] = "serif10-and-more";
    char ext[8] = "pxlxyz";
    add_default_ext(name, 7, ext, 3);
    EXPECT_STREQ(ext, "pxl");
    // Cut to seven characters, the name has no room left for the extension.
    EXPECT_STREQ(name, "serif10");

    char unlimited[300];
    std::string long_name(200, 'b');
    std::snprintf(unlimited, sizeof unlimited, "%s", long_name.c_str());
    char pxl[] = "pxl";
    add_default_ext(unlimited, -1, pxl, -1);  // -1: no limit, never stopped by length
    EXPECT_EQ(std::string(unlimited), long_name + ".pxl");
}

struct strip_case {
    const char* name;
    const char* result;
};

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
        name_buffer b(c.name);
        strip_ext(b.text, 128);
        EXPECT_STREQ(b.text, c.result) << "name: \"" << c.name << '"';
    }
}

TEST(strip_ext, CapacityCutsFirst) {
    char name[] = "abcdefg.gf";
    strip_ext(name, 5);
    EXPECT_STREQ(name, "abcde");
    char dotted[] = "ab.cdefg.gf";
    strip_ext(dotted, 6);
    EXPECT_STREQ(dotted, "ab");
}

TEST(str_assign, DestinationCapacityCutsTheCopy) {
    std::string source(200, 's');
    source[127] = 'L';
    name_buffer dest("old contents");
    str_assign(dest.text, 128, source.data(), -1);
    EXPECT_EQ(std::string(dest.text), source.substr(0, 128));
    EXPECT_TRUE(dest.guard_intact());
    EXPECT_EQ(source.size(), 200u);
    EXPECT_EQ(std::strlen(source.c_str()), 200u) << "a source capacity of -1 leaves the source whole";
}

TEST(str_assign, SourceCapacityShortensTheSourceBufferItself) {
    char source[] = "abcdefgh";
    name_buffer dest("zzzzzzzzzzzzzzzz");
    str_assign(dest.text, 128, source, 3);
    EXPECT_STREQ(source, "abc");
    EXPECT_STREQ(dest.text, "abc");

    char zero[] = "abc";
    str_assign(dest.text, 128, zero, 0);
    EXPECT_STREQ(zero, "");
    EXPECT_STREQ(dest.text, "");
    EXPECT_TRUE(dest.guard_intact());
}

TEST(str_assign, UnlimitedDestinationCopiesTheWholeSource) {
    std::string source(300, 'q');
    char dest[400];
    str_assign(dest, -1, source.data(), -1);
    EXPECT_EQ(std::string(dest), source);

    char shorter[8];
    char five[] = "hello";
    str_assign(shorter, 2, five, -1);
    EXPECT_STREQ(shorter, "he");
}

TEST(str_length, CutsAtTheCapacity) {
    char s[] = "abcdefgh";
    EXPECT_EQ(str_length(s, -1), 8);
    EXPECT_EQ(str_length(s, 8), 8);
    EXPECT_EQ(str_length(s, 5), 5);
    EXPECT_STREQ(s, "abcde");
    EXPECT_EQ(str_length(s, 0), 0);
}

TEST(upcase_name, ChangesOnlyTheLettersAToZ) {
    char name[] = "abz09.-_AZ`{@[ c:\\x/\xe9\xff";
    upcase_name(name);
    EXPECT_STREQ(name, "ABZ09.-_AZ`{@[ C:\\X/\xe9\xff");
}

TEST(device_to_open, MapsTheWholeNameInAnyCaseToThisSystemsDevice) {
    ASSERT_NE(device_to_open("NUL"), nullptr);
    EXPECT_STREQ(device_to_open("nul")->path, "/dev/null");
    EXPECT_STREQ(device_to_open("Con")->path, "/dev/tty");
    for (const char* none : {"PRN", "AUX", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"}) {
        ASSERT_NE(device_to_open(none), nullptr) << none;
        EXPECT_EQ(device_to_open(none)->path, nullptr) << none << " has no device here";
    }
    for (const char* other : {"nul.pxl", "dir/nul", "NULL", "", "nu"}) {
        EXPECT_EQ(device_to_open(other), nullptr) << other;
    }
}

}  // namespace
