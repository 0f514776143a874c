/*
 * Checks the bytes the PXL writer produces and the ways it ends a run. The format tests send
 * values through the writer and compare the file with byte lists worked out from the layout. The
 * failure tests make the output refuse data, through /dev/full or a lowered file-size limit, or
 * set the byte count by hand, and expect check_pxl_output or finish_pxl to throw run_aborted with
 * a given message. When a failure shows depends on buffering, so the amount written before each
 * check matters.
 */
#include "pxl/writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "console.h"
#include "gf_run.h"
#include "pxl/layout.h"
#include "pxl_put.h"
#include "pxl_reader.h"

namespace {

// The bytes that one writer call puts into a fresh PXL file.
template <typename Write>
std::vector<uint8_t> written(Write write) {
    // start_pxl is not called, so the file holds nothing but the bytes of the call under test.
    // Each use also checks that pxl_bytes_out agrees with the file's size.
    gf_run t;
    t.open({});
    write(t.state().pxl);
    EXPECT_EQ(t.state().pxl.pxl_bytes_out, static_cast<int64_t>(t.pxl().size()));
    return t.pxl();
}

using bytes = std::vector<uint8_t>;

TEST(pxl_writer, HalfWordsTakeTheLow16BitsAndBelowMinus65536TheirOwnRule) {
    struct half_case {
        int64_t value;
        bytes out;
    };
    // A negative value has 65536 added once, then is divided with truncation. For -99999 that
    // leaves -34463, with quotient -134 and remainder -159, whose low 8 bits are 122 and 97. For
    // -65537 it leaves -1, with quotient 0 and remainder -1, so the bytes are 0 and 255.
    const half_case cases[] = {
        {-1, {255, 255}},
        {65535, {255, 255}},
        {300, {1, 44}},
        {-250, {255, 6}},
        {-99999, {122, 97}},
        {0, {0, 0}},
        {-5, {255, 251}},
        {148, {0, 148}},
        {-65536, {0, 0}},
        {-65537, {0, 255}},
        {65536, {0, 0}},
        {301, {1, 45}},
        {-251, {255, 5}},
        {-32768, {128, 0}},
        // The negative height of a box far below its own minimum.
        {-2147483795, {0, 109}},
    };
    for (const half_case& c : cases) {
        EXPECT_EQ(written([&](pxl_writer& w) { put_pxl_half(w, c.value); }), c.out) << "value " << c.value;
    }
}

TEST(pxl_writer, WordsAreTwosComplementMostSignificantFirst) {
    struct word_case {
        int32_t value;
        bytes out;
    };
    const word_case cases[] = {
        {1001, {0, 0, 3, 233}},
        {-2, {255, 255, 255, 254}},
        {-2147483647 - 1, {128, 0, 0, 0}},
        {2147483647, {127, 255, 255, 255}},
        {-1, {255, 255, 255, 255}},
        {0x01020304, {1, 2, 3, 4}},
    };
    for (const word_case& c : cases) {
        EXPECT_EQ(written([&](pxl_writer& w) { put_pxl_word(w, c.value); }), c.out) << "value " << c.value;
    }
}

TEST(pxl_writer, StartWritesTheIdentificationWord) {
    gf_run t;
    t.open({});
    // A leftover count shows that start_pxl resets it: the result must be 4, not 12349.
    t.state().pxl.pxl_bytes_out = 12345;
    start_pxl(t.state().pxl);
    EXPECT_EQ(t.state().pxl.pxl_bytes_out, 4);
    EXPECT_EQ(t.pxl(), (bytes{0, 0, 3, 233}));
}

TEST(pxl_writer, EmptyFontIsTheWordDirectoryAndTrailer) {
    gf_run t;
    t.open({});
    unit_parts& run = t.state();
    run.font.check_sum = -1;
    run.font.mag = 1500;
    run.font.design_size = 10 << 20;
    // The first, a middle and the last code get a width, the last one the largest 32-bit value.
    // finish_pxl writes all three although none of these characters has a raster.
    run.char_table[0].tfm_width = 7;
    run.char_table[65].tfm_width = -123456;
    run.char_table[127].tfm_width = 2147483647;
    start_pxl(run.pxl);
    finish_pxl(run.pxl, run.rep, run.char_table, run.font);
    EXPECT_EQ(t.out(), "");
    EXPECT_EQ(run.pxl.dir_ptr, 1);

    pxl_reader font(t.pxl());
    // One identification word, 512 directory words and 5 trailer words make 518 words, or 2072
    // bytes. The trailer starts at word 513, so the check sum is at byte 2052.
    ASSERT_EQ(font.size(), 2072);
    EXPECT_EQ(font.word(0), 1001);
    for (int c = 0; c < 128; ++c) {
        pxl_entry e = font.entry(c);
        EXPECT_EQ(e.width, 0) << c;
        EXPECT_EQ(e.height, 0) << c;
        EXPECT_EQ(e.x_offset, 0) << c;
        EXPECT_EQ(e.y_offset, 0) << c;
        EXPECT_EQ(e.raster_ptr, 0) << c;
        EXPECT_EQ(e.tfm_width, run.char_table[static_cast<std::size_t>(c)].tfm_width) << c;
    }
    EXPECT_EQ(font.s32(4 + 65 * 16 + 12), -123456) << "entry 65 lies 16 x 65 bytes into the directory";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(font.byte(2052 + i), 255) << "check sum -1";
    EXPECT_EQ(font.check_sum(), -1);
    EXPECT_EQ(font.mag(), 1500);
    EXPECT_EQ(font.design_size(), 10 << 20);
    EXPECT_EQ(font.dir_ptr(), 1);
    EXPECT_EQ(font.trailer(4), 1001);
}

TEST(pxl_writer, DirectoryEntriesCarryTheFieldsOfTheTable) {
    gf_run t;
    t.open({});
    unit_parts& run = t.state();
    start_pxl(run.pxl);
    // With the identification word these make four words, so the directory starts at word 4, byte
    // 16.
    for (int i = 0; i < 3; ++i) put_pxl_word(run.pxl, 0);  // three words of rasters
    run.char_table[65] = {.pixel_width = 301,
                          .pixel_height = 219,
                          .x_offset = -5,
                          .y_offset = 148,
                          .raster_ptr = 1,
                          .tfm_width = 1 << 19};
    run.char_table[66] = {
        .pixel_width = 0, .pixel_height = -1, .x_offset = 251, .y_offset = -70, .raster_ptr = 4, .tfm_width = 0};
    finish_pxl(run.pxl, run.rep, run.char_table, run.font);

    pxl_reader font(t.pxl());
    EXPECT_EQ(font.dir_ptr(), 4);
    EXPECT_EQ(font.size(), pxl::file_bytes(4));
    // Entry 65 begins 65 x 16 = 1040 bytes into the directory. Its width 301 is stored as 1, 45,
    // and its TFM width 1 << 19, one half with 20 fraction bits, as 0, 8, 0, 0.
    int64_t e65 = 4 * 4 + 1040;
    EXPECT_EQ(bytes(font.bytes().begin() + e65, font.bytes().begin() + e65 + 16),
              (bytes{1, 45, 0, 219, 255, 251, 0, 148, 0, 0, 0, 1, 0, 8, 0, 0}));
    int64_t e66 = 4 * 4 + 1056;
    EXPECT_EQ(bytes(font.bytes().begin() + e66, font.bytes().begin() + e66 + 16),
              (bytes{0, 0, 255, 255, 0, 251, 255, 186, 0, 0, 0, 4, 0, 0, 0, 0}));
    for (int c : {0, 64, 67, 127}) EXPECT_EQ(font.entry(c).raster_ptr, 0) << c;
}

TEST(pxl_writer, MisalignedRastersEndTheRunWithoutDirectory) {
    gf_run t;
    t.open({});
    unit_parts& run = t.state();
    start_pxl(run.pxl);
    // The fifth byte breaks the word alignment. finish_pxl tests this before it writes anything,
    // so the file must still be 5 bytes long afterwards.
    put_pxl_byte(run.pxl, 0);
    EXPECT_THROW(finish_pxl(run.pxl, run.rep, run.char_table, run.font), run_aborted);
    EXPECT_EQ(t.out(), " This can't happen: alignment");
    EXPECT_EQ(t.pxl().size(), 5u);
}

TEST(pxl_writer, BytesThatTheStreamStillHoldsAreLostOnlyAtTheCommit) {
    gf_run t;
    t.open({}, "/dev/full");
    unit_parts& run = t.state();
    // /dev/full opens normally and refuses data only when the stream hands it on. The 2072 bytes
    // of an empty font stay in the buffer, so the check inside finish_pxl sees no error and the
    // commit has to report it.
    ASSERT_FALSE(output_failed(run.pxl.output));
    start_pxl(run.pxl);
    EXPECT_NO_THROW(finish_pxl(run.pxl, run.rep, run.char_table, run.font));
    EXPECT_FALSE(commit_output_file(run.pxl.output));
    EXPECT_EQ(run.pxl.output.stream, nullptr);
}

TEST(pxl_writer, ErrorIndicatorOfTheStreamIsCaughtBeforeMoreIsWritten) {
    gf_run t;
    t.open({}, "/dev/full");
    unit_parts& run = t.state();
    start_pxl(run.pxl);
    // More than any stream buffer holds: the failure shows on the stream.
    for (int i = 0; i < 100000; ++i) put_pxl_byte(run.pxl, 0);
    ASSERT_TRUE(output_failed(run.pxl.output));
    EXPECT_THROW(check_pxl_output(run.pxl, run.rep), run_aborted);
    EXPECT_EQ(t.out(), " Cannot write output file /dev/full!");
}

// The file-size limit of this process lowered for a scope, with SIGXFSZ
// ignored so that a write beyond it fails instead of ending the tests.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t size) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        lowered.rlim_cur = size;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        // The default action of SIGXFSZ ends the process; while it is ignored, the write fails
        // with EFBIG instead.
        old_action_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_action_);
    }
    // A copy would put the old limit back at its own end, while the first object's scope still
    // counts on the lowered one.
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
    void (*old_action_)(int) = SIG_DFL;
};

// The reason shown is that of the write that failed, however many calls
// have set errno since.
TEST(pxl_writer, AFailedWriteOfTheTemporaryShowsItsOwnReason) {
    gf_run t;
    console hints;
    t.open({});
    unit_parts& run = t.state();
    run.rep.hints = hints.stream();
    run.pxl.output.name = "out.pxl";
    start_pxl(run.pxl);
    {
        // The limit lasts for this block only, so the check and the test's own output run with the
        // old limit back in force.
        file_size_limit limit(64 * 1024);
        if (!limit.set()) GTEST_SKIP() << "cannot lower the file-size limit here";
        // More than the temporary's buffer holds, beyond the limit.
        for (int i = 0; i < 300000; ++i) put_pxl_word(run.pxl, 0);
        ASSERT_TRUE(output_failed(run.pxl.output));
    }
    // A wrong errno is planted here. Were the reason taken from errno and not from output.error,
    // the hint would speak of a missing file.
    errno = ENOENT;
    EXPECT_THROW(check_pxl_output(run.pxl, run.rep), run_aborted);
    EXPECT_EQ(t.out(), " Cannot write output file out.pxl!");
    EXPECT_EQ(hints.text(), "quillmark: out.pxl: File too large\n");
    EXPECT_EQ(run.pxl.output.error, EFBIG);
}

TEST(pxl_writer, WordAddressesMustFit31Bits) {
    gf_run t;
    t.open({}, "/dev/null");
    unit_parts& run = t.state();
    run.pxl.output.name = "big.pxl";
    // The count is set by hand, as reaching it by writing would take 8 GiB. Word address
    // 2147483647 still fits the signed 32-bit field, and the next one does not; the int64_t
    // operands keep the products from overflowing.
    run.pxl.pxl_bytes_out = 4 * int64_t{2147483647};
    EXPECT_NO_THROW(check_pxl_output(run.pxl, run.rep));
    EXPECT_EQ(t.out(), "");
    run.pxl.pxl_bytes_out = 4 * (int64_t{2147483647} + 1);
    EXPECT_THROW(check_pxl_output(run.pxl, run.rep), run_aborted);
    EXPECT_EQ(t.out(), " Output file big.pxl outgrows its 32-bit word addresses!");
}

}  // namespace
