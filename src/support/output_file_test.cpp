#include "support/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class output : public ::testing::Test {
protected:
    output_opened open(const std::string& name, const file_window* input = nullptr) {
        fw_create(f, "pxlfile.dat", 1);
        fw_assign(f, name.c_str());
        return open_output(out, f, input);
    }
    void put(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) fw_put_byte(f, b);
    }
    temp_dir dir;
    file_window f;
    output_file out;
};

TEST_F(output, TheTargetAppearsWholeAtTheCommitAndNotBefore) {
    dir.write("old.pxl", {1, 2, 3});
    ASSERT_EQ(open(dir.file("old.pxl")), output_opened::ready);
    std::string temp = out.temp;
    EXPECT_EQ(temp.rfind(dir.path() + "/.quillmark-", 0), 0u) << temp << ": hidden, beside the target";
    put({9, 8, 7, 6});
    std::fflush(f.stream);
    EXPECT_EQ(dir.read("old.pxl"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(commit_output(out, f));
    EXPECT_EQ(dir.read("old.pxl"), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.pxl"});
    EXPECT_EQ(f.stream, nullptr);
}

TEST_F(output, DiscardingLeavesTheTargetAsItWas) {
    ASSERT_EQ(open(dir.file("new.pxl")), output_opened::ready);
    put({5});
    discard_output(out, f);
    EXPECT_TRUE(entries(dir.path()).empty());

    dir.write("old.pxl", {1});
    ASSERT_EQ(open(dir.file("old.pxl")), output_opened::ready);
    put({5, 5});
    discard_output(out, f);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.pxl"});
    EXPECT_EQ(dir.read("old.pxl"), std::vector<uint8_t>{1});
}

TEST_F(output, ATemporaryStillHeldGoesWithItsRecord) {
    {
        output_file held;
        fw_create(f, "pxlfile.dat", 1);
        fw_assign(f, dir.file("x.pxl").c_str());
        ASSERT_EQ(open_output(held, f, nullptr), output_opened::ready);
        fw_close(f);
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(output, RefusalsAndDirectOutputs) {
    dir.write("in.gf", {247, 131, 0});
    dir.write("other.gf", {247, 131, 5});
    dir.write("pk.pxl", {247, 89, 0});
    ASSERT_EQ(link(dir.file("in.gf").c_str(), dir.file("same.pxl").c_str()), 0);
    std::filesystem::create_directory(dir.file("d.pxl"));
    file_window input;
    fw_create(input, "gffile.dat", 1);
    fw_assign(input, dir.file("in.gf").c_str());
    fw_reset(input, false);
    ASSERT_FALSE(fw_error(input));
    EXPECT_EQ(open(dir.file("same.pxl"), &input), output_opened::is_input);
    EXPECT_EQ(open(dir.file("other.gf"), &input), output_opened::is_gf_file);
    EXPECT_EQ(open(dir.file("d.pxl"), &input), output_opened::cannot_create);
    EXPECT_EQ(open(dir.file("nodir/x.pxl"), &input), output_opened::cannot_create);
    EXPECT_EQ(open(dir.file("pk.pxl"), &input), output_opened::ready);
    discard_output(out, f);
    fw_close(input);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"d.pxl", "in.gf", "other.gf", "pk.pxl", "same.pxl"}));

    for (const char* device : {"/dev/null", "NUL"}) {
        ASSERT_EQ(open(device), output_opened::ready) << device;
        EXPECT_TRUE(out.temp.empty()) << device;
        put({1, 2});
        EXPECT_TRUE(commit_output(out, f)) << device;
    }
    ASSERT_EQ(open("/dev/full"), output_opened::ready);
    put({1, 2});
    EXPECT_FALSE(commit_output(out, f)) << "the bytes the device refused";
    EXPECT_EQ(open("PRN"), output_opened::cannot_create) << "no such device here";
}

TEST(standard_descriptors, AClosedOneIsOpenedOnTheNullDevice) {
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    guard_standard_descriptors();
    struct stat st, null;
    bool open_on_null = fstat(0, &st) == 0 && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
    dup2(saved, 0);
    close(saved);
    EXPECT_TRUE(open_on_null);
}

}  // namespace
