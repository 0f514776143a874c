#include "pxl/writer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sys/stat.h>

#include "run_state.h"
#include "pxl/layout.h"

void remember_pxl_file(pxl_writer& w) {
    struct stat st;
    w.pxl_regular = false;
    if (fstat(fileno(w.pxl_file.stream), &st) != 0 || !S_ISREG(st.st_mode)) return;
    char resolved[PATH_MAX];
    if (!realpath(w.pxl_file.name, resolved)) return;
    w.pxl_regular = true;
    w.pxl_path = resolved;
    w.pxl_device = st.st_dev;
    w.pxl_inode = st.st_ino;
}

void discard_pxl_file(pxl_writer& w) {
    fw_close(w.pxl_file);
    struct stat st;
    if (w.pxl_regular && stat(w.pxl_path.c_str(), &st) == 0 && st.st_dev == w.pxl_device &&
        st.st_ino == w.pxl_inode) {
        std::remove(w.pxl_path.c_str());
    }
}

void put_pxl_half(pxl_writer& w, int64_t v) {
    if (v < 0) v += 65536;
    // Truncating division and remainder; the low 8 bits of each, taken from
    // the two's complement, are the bytes.
    put_pxl_byte(w, static_cast<int>(static_cast<uint64_t>(v / 256) & 0xff));
    put_pxl_byte(w, static_cast<int>(static_cast<uint64_t>(v % 256) & 0xff));
}

void put_pxl_word(pxl_writer& w, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    put_pxl_byte(w, static_cast<int>(u >> 24));
    put_pxl_byte(w, static_cast<int>((u >> 16) & 0xff));
    put_pxl_byte(w, static_cast<int>((u >> 8) & 0xff));
    put_pxl_byte(w, static_cast<int>(u & 0xff));
}

void start_pxl(pxl_writer& w) {
    w.pxl_bytes_out = 0;
    put_pxl_word(w, pxl::id);
}

void check_pxl_output(run_state& run) {
    pxl_writer& w = run.pxl;
    if (fw_error(w.pxl_file)) fatal(run.rep, msg::write_failed, w.pxl_file.name);
    // Leave room for the directory and the trailer behind the next raster.
    constexpr int64_t largest_word = std::numeric_limits<int32_t>::max();
    if (w.pxl_bytes_out / 4 > largest_word) fatal(run.rep, msg::pxl_too_large, w.pxl_file.name);
}

void finish_pxl(run_state& run) {
    pxl_writer& w = run.pxl;
    if (w.pxl_bytes_out % 4 != 0) fatal_text(run.rep, msg::alignment);
    check_pxl_output(run);
    w.dir_ptr = w.pxl_bytes_out / 4;
    for (const char_entry& e : run.char_table) {
        put_pxl_half(w, e.pixel_width);
        put_pxl_half(w, e.pixel_height);
        put_pxl_half(w, e.x_offset);
        put_pxl_half(w, e.y_offset);
        put_pxl_word(w, static_cast<int32_t>(e.raster_ptr));
        put_pxl_word(w, e.tfm_width);
    }
    put_pxl_word(w, run.font.check_sum);
    put_pxl_word(w, run.font.mag);
    put_pxl_word(w, run.font.design_size);
    put_pxl_word(w, static_cast<int32_t>(w.dir_ptr));
    put_pxl_word(w, pxl::id);

    // The file is complete only once the system has taken every byte.
    std::FILE* stream = w.pxl_file.stream;
    w.pxl_file.stream = nullptr;
    bool lost = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    lost = std::fclose(stream) != 0 || lost;
    if (lost) fatal(run.rep, msg::write_failed, w.pxl_file.name);
}
