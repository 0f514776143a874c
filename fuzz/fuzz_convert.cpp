// libFuzzer entry: one whole conversion of arbitrary bytes, from the point
// where both files are open, with the console report discarded.
//
// Every input gets a fresh run_state, a GF file of its own bytes and a new
// regular PXL file in a scratch directory of this process, so nothing of one
// input (raster, tables, counters, positions, streams) can reach the next.
// After the run the harness checks what the converter promises about the
// disk and aborts, so that the fuzzer keeps the input, when it is broken:
//
//   exit 0: the PXL file is complete: 4 x (dir_ptr + 517) bytes, the word
//           1001 first and last, dir_ptr in the word before the last, and no
//           directory entry points past the directory;
//   exit 1: no PXL file has appeared;
//   always: the GF file is unchanged, no temporary file is left, no
//           descriptor is left open, and the exit status is 0 or 1;
//   and both the status and every byte of a complete PXL file agree with
//   the naive model of fuzz/model.cpp.
//
// The same entry runs without libFuzzer in fuzz/replay_main.cpp.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "model.h"
#include "run_state.h"
#include "pxl/layout.h"

namespace {

[[noreturn]] void broken(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "fuzz_convert: invariant broken: %s (%ld, %ld)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}

// A directory of this process for the two files, on a memory file system
// when there is one: the fuzzer writes and removes them for every input.
struct scratch {
    std::string dir, gf_name, pxl_name;

    scratch() {
        std::vector<std::string> bases;
        if (const char* t = std::getenv("QUILLMARK_FUZZ_DIR")) bases.emplace_back(t);
        bases.emplace_back("/dev/shm");
        if (const char* t = std::getenv("TMPDIR")) bases.emplace_back(t);
        bases.emplace_back("/tmp");
        for (const std::string& base : bases) {
            std::string templ = base + "/qfXXXXXX";
            if (mkdtemp(templ.data()) != nullptr) {
                dir = templ;
                break;
            }
        }
        if (dir.empty()) broken("no scratch directory");
        gf_name = dir + "/in.gf";
        pxl_name = dir + "/out.pxl";
    }
    ~scratch() {
        std::remove(gf_name.c_str());
        std::remove(pxl_name.c_str());
        rmdir(dir.c_str());
    }
};

scratch& the_scratch() {
    static scratch s;
    return s;
}

// The lowest free descriptor: the same before and after a run unless the
// run left a stream open.
int lowest_free_fd() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) broken("cannot open /dev/null", errno);
    close(fd);
    return fd;
}

long entries_in(const std::string& dir) {
    long n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.');
        closedir(d);
    }
    return n;
}

std::vector<uint8_t> read_file(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) broken("cannot reopen a file", errno);
    uint8_t buf[65536];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    return bytes;
}

int64_t word_at(const std::vector<uint8_t>& b, std::size_t offset) {
    uint32_t w = uint32_t{b[offset]} << 24 | uint32_t{b[offset + 1]} << 16 | uint32_t{b[offset + 2]} << 8 |
                 uint32_t{b[offset + 3]};
    return static_cast<int32_t>(w);
}

void check_complete_pxl(const std::string& name, int64_t dir_ptr) {
    if (dir_ptr < 1) broken("dir_ptr below 1", static_cast<long>(dir_ptr));
    std::vector<uint8_t> pxl = read_file(name);
    auto size = static_cast<int64_t>(pxl.size());
    if (size != pxl::file_bytes(dir_ptr)) broken("PXL length is not 4 x (dir_ptr + 517)", static_cast<long>(size), static_cast<long>(dir_ptr));
    if (word_at(pxl, 0) != pxl::id) broken("first PXL word is not 1001", static_cast<long>(word_at(pxl, 0)));
    if (word_at(pxl, pxl.size() - 4) != pxl::id) broken("last PXL word is not 1001", static_cast<long>(word_at(pxl, pxl.size() - 4)));
    if (word_at(pxl, pxl.size() - 8) != dir_ptr) broken("trailer's dir_ptr differs", static_cast<long>(word_at(pxl, pxl.size() - 8)), static_cast<long>(dir_ptr));
    for (std::size_t c = 0; c < pxl::dir_entries; ++c) {
        std::size_t entry = static_cast<std::size_t>(4 * dir_ptr) + pxl::dir_entry_bytes * c;
        int64_t raster_ptr = word_at(pxl, entry + pxl::entry_raster_ptr);
        if (raster_ptr < 0 || raster_ptr > dir_ptr) broken("raster_ptr outside the rasters", static_cast<long>(c), static_cast<long>(raster_ptr));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scratch& s = the_scratch();
    int free_fd = lowest_free_fd();

    std::FILE* in = std::fopen(s.gf_name.c_str(), "wb");
    if (in == nullptr || (size > 0 && std::fwrite(data, size, 1, in) != 1) || std::fclose(in) != 0) {
        broken("cannot write the GF file", errno);
    }
    std::remove(s.pxl_name.c_str());

    int status;
    int64_t dir_ptr;
    {
        // Heap-allocated: the raster alone is 66 KB.
        auto run = std::make_unique<run_state>();
        run->rep.out = std::fopen("/dev/null", "w");
        if (run->rep.out == nullptr) broken("cannot open /dev/null", errno);

        fw_create(run->gf.gf_file, "gffile.dat", 1);
        fw_assign_exact(run->gf.gf_file, s.gf_name.c_str());
        fw_reset(run->gf.gf_file, false);
        if (fw_error(run->gf.gf_file)) broken("cannot open the GF file", errno);

        fw_create(run->pxl.pxl_file, "pxlfile.dat", 1);
        fw_assign_exact(run->pxl.pxl_file, s.pxl_name.c_str());
        // As the dialogue does: a temporary file beside out.pxl.
        if (open_output(run->output, run->pxl.pxl_file, run->gf.gf_file.stream) != output_opened::ready) {
            broken("cannot create the PXL file", errno);
        }
        if (run->output.temp.empty()) broken("the PXL file is not taken for a regular file");

        status = convert_font(*run);
        dir_ptr = run->pxl.dir_ptr;
        std::fclose(run->rep.out);
    }  // the run's streams close here

    struct stat st;
    bool pxl_left = stat(s.pxl_name.c_str(), &st) == 0;
    if (status == 0) {
        if (!pxl_left) broken("exit 0 without a PXL file");
        check_complete_pxl(s.pxl_name, dir_ptr);
    } else if (status == 1) {
        if (pxl_left) broken("exit 1 left a PXL file", static_cast<long>(st.st_size));
    } else {
        broken("exit status neither 0 nor 1", status);
    }

    model_result expected = model_conversion(data, size);
    if (status != expected.status) broken("exit status differs from the model's", status, expected.status);
    if (status == 0) {
        std::vector<uint8_t> pxl = read_file(s.pxl_name);
        if (pxl != expected.pxl) {
            std::size_t at = 0;
            while (at < pxl.size() && at < expected.pxl.size() && pxl[at] == expected.pxl[at]) ++at;
            broken("PXL file differs from the model's at byte (offset, length)", static_cast<long>(at),
                   static_cast<long>(pxl.size()));
        }
    }

    std::vector<uint8_t> gf_after = read_file(s.gf_name);
    if (gf_after.size() != size || (size > 0 && std::memcmp(gf_after.data(), data, size) != 0)) {
        broken("the GF file changed", static_cast<long>(gf_after.size()), static_cast<long>(size));
    }
    if (entries_in(s.dir) != (status == 0 ? 2 : 1)) broken("a temporary file was left", entries_in(s.dir), status);
    if (lowest_free_fd() != free_fd) broken("a descriptor was left open", lowest_free_fd(), free_fd);

    std::remove(s.pxl_name.c_str());
    std::remove(s.gf_name.c_str());
    return 0;
}
