// libFuzzer entry: two whole conversions of arbitrary bytes, from the point
// where both files are open, without and with --large-characters, their
// console reports caught in memory.
//
// Every input gets a fresh run_state, a GF file holding its bytes and a new
// output opened as the dialogue opens it (a hidden temporary file beside
// out.pxl), so nothing of one input (raster, tables, counters, positions,
// streams) can reach the next.  out.pxl always exists: it holds the output
// of the last complete run, or at first a few bytes of no font.  After the
// run the harness checks what the converter promises about the disk and
// aborts, so that the fuzzer keeps the input, when it is broken:
//
//   exit 0: out.pxl is the new, complete PXL file (pxl_reader's frame
//           check: 4 x (dir_ptr + 517) bytes, the word 1001 first and last,
//           dir_ptr in the word before the last and in the run's state,
//           every raster before the directory);
//   exit 1: out.pxl holds what it held before the run;
//   always: the GF file is unchanged, the directory holds nothing but the
//           two files (no temporary file is left), no descriptor is left
//           open, and the exit status is 0 or 1;
//   and both the status and every byte of a complete PXL file agree with
//   the naive model of fuzz/model.cpp.
//
// The second run, with --large-characters, keeps the same promises about
// the disk; unless the first stopped at a raster limit, it must also give
// the same exit status, the same report and the same PXL file.
//
// The files are real files, opened by name as the program opens them, but
// in a directory of this process on a memory file system (/dev/shm) when
// there is one, and the harness touches them with as few system calls as it
// can: the GF file is created once and rewritten in place, the report goes
// to a stream that discards it without a descriptor, and the run's state is
// built afresh in the same memory every time.  The directory goes when the
// process ends, also when a broken promise aborts it.
//
// The same entry runs without libFuzzer in fuzz/replay_main.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../tests/helpers/pxl_reader.h"
#include "../tests/helpers/read_file.h"
#include "../tests/helpers/temp_dir.h"
#include "driver/run.h"
#include "model.h"
#include "driver/run_state.h"

namespace {

void remove_scratch();

[[noreturn]] void broken(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "fuzz_convert: invariant broken: %s (%ld, %ld)\n", what, a, b);
    std::fflush(stderr);
    remove_scratch();
    std::abort();
}

[[noreturn]] void broken(const std::string& what) { broken(what.c_str()); }

// How many descriptors from the lowest free one are checked after a run.
constexpr int descriptors_checked = 8;

// The lowest free descriptor.
int lowest_free_fd(int open_fd) {
    int fd = fcntl(open_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) broken("cannot duplicate a descriptor", errno);
    close(fd);
    return fd;
}

// The directory of this process for the two files.
struct scratch {
    std::unique_ptr<temp_dir> place;
    std::string dir, gf_name, pxl_name;
    int gf_fd = -1;   // the harness's own descriptor of the GF file
    int dir_fd = -1;  // and of the directory, listed after every run
    // The descriptors from the lowest free one on that were free when the
    // input's runs began, so that a descriptor that a run leaves open is
    // among them.  They are noted for every input: between inputs the
    // fuzzer itself may open descriptors (a pipe to the symbolizer when it
    // names a newly covered function), which no run left.
    int free_fd = -1;
    bool was_free[descriptors_checked] = {};
    std::size_t gf_size = 0;
    // The GF record's block buffer, lent to each run's record: a new one per
    // run would be new pages for the allocator, whose quarantine holds the
    // old ones back.
    std::unique_ptr<unsigned char[]> gf_buffer = std::make_unique_for_overwrite<unsigned char[]>(fw_buffer_bytes);
    std::vector<uint8_t> earlier = {'n', 'o', ' ', 'f', 'o', 'n', 't', '\n'};  // what out.pxl holds

    void make() {
        std::vector<std::string> places;
        if (const char* t = std::getenv("QUILLMARK_FUZZ_DIR")) places.emplace_back(t);
        places.emplace_back("/dev/shm");
        try {
            place = std::make_unique<temp_dir>(places);
        } catch (const std::exception& e) {
            broken(e.what());
        }
        dir = place->path();
        gf_name = dir + "/in.gf";
        pxl_name = dir + "/out.pxl";
        gf_fd = open(gf_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (gf_fd < 0) broken("cannot create the GF file", errno);
        dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) broken("cannot open the scratch directory", errno);
        std::atexit(remove_scratch);
        int out = open(pxl_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 || write(out, earlier.data(), earlier.size()) != static_cast<ssize_t>(earlier.size())) {
            broken("cannot create the first out.pxl", errno);
        }
        close(out);
    }

    void note_free_descriptors() {
        free_fd = lowest_free_fd(gf_fd);
        for (int i = 0; i < descriptors_checked; ++i) {
            was_free[i] = fcntl(free_fd + i, F_GETFD) == -1 && errno == EBADF;
        }
    }
};

scratch the_scratch;

void remove_scratch() {
    scratch& s = the_scratch;
    if (s.dir.empty()) return;
    if (s.gf_fd >= 0) close(s.gf_fd);
    if (s.dir_fd >= 0) close(s.dir_fd);
    // With whatever is in it: a broken promise may be a file left behind.
    s.place.reset();
    s.dir.clear();
}

// A report stream that appends what it is given to `into`.
std::FILE* catching_stream(std::string& into) {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
        static_cast<std::string*>(cookie)->append(bytes, size);
        return static_cast<ssize_t>(size);
    };
    std::FILE* f = fopencookie(&into, "w", io);
    if (f == nullptr) broken("cannot make the report stream", errno);
    // A buffer of the harness's own, not one allocated by the stream.
    static char buffer[BUFSIZ];
    if (setvbuf(f, buffer, _IOFBF, sizeof buffer) != 0) broken("cannot give the report stream its buffer");
    return f;
}

// Rewrites the GF file in place: the pages it keeps need not be freed and
// found again.
void write_gf(scratch& s, const uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t n = pwrite(s.gf_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) broken("cannot write the GF file", errno);
        done += static_cast<std::size_t>(n);
    }
    if (size < s.gf_size && ftruncate(s.gf_fd, static_cast<off_t>(size)) != 0) broken("cannot cut the GF file", errno);
    s.gf_size = size;
}

bool gf_unchanged(const scratch& s, const uint8_t* data, std::size_t size) {
    struct stat st;
    if (fstat(s.gf_fd, &st) != 0) broken("cannot stat the GF file", errno);
    if (static_cast<std::size_t>(st.st_size) != size) return false;
    static std::vector<uint8_t> buffer;
    buffer.resize(size);
    for (std::size_t done = 0; done < size;) {
        ssize_t n = pread(s.gf_fd, buffer.data() + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return size == 0 || std::memcmp(buffer.data(), data, size) == 0;
}

// The names in the scratch directory besides the GF file, read from the
// directory's own descriptor from its start.
std::vector<std::string> other_entries(const scratch& s) {
    std::vector<std::string> names;
    if (lseek(s.dir_fd, 0, SEEK_SET) != 0) broken("cannot rewind the scratch directory", errno);
    alignas(dirent64) static char buffer[4096];
    for (;;) {
        ssize_t n = getdents64(s.dir_fd, buffer, sizeof buffer);
        if (n < 0) broken("cannot list the scratch directory", errno);
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != "in.gf") names.push_back(name);
            at += e->d_reclen;
        }
    }
    return names;
}

// Memory for the run's state, built afresh in it for every input: the
// state is value-initialized each time, as a new allocation would be, but
// its pages stay mapped from one input to the next.
alignas(run_state) unsigned char run_memory[sizeof(run_state)];

// One conversion of the GF file into out.pxl; its exit status, the
// trailer's dir_ptr the run's state holds, and its report (and lines on
// standard error) in `report`.
struct run_result {
    int status;
    int64_t dir_ptr;
};

run_result convert_once(scratch& s, bool large, std::string& report) {
    report.clear();
    run_result result{};
    run_state* run = new (run_memory) run_state();
    run->large_characters = large;
    run->rep.out = catching_stream(report);
    run->rep.hints = run->rep.out;

    fw_create(run->gf.gf_file, "gffile.dat");
    fw_assign(run->gf.gf_file, s.gf_name.c_str());
    run->gf.gf_file.buffer = std::move(s.gf_buffer);
    fw_reset(run->gf.gf_file);
    if (fw_open_or_read_failed(run->gf.gf_file)) broken("cannot open the GF file", errno);

    output_file& out = run->pxl.output;
    out.name = s.pxl_name;
    if (open_output_file(out, out.name.c_str(), fileno(run->gf.gf_file.stream)) != output_opened::ready) {
        broken("cannot create the PXL file", errno);
    }
    if (out.temp.empty()) broken("out.pxl is not taken for a regular file");

    result.status = convert_font(*run);
    result.dir_ptr = run->pxl.dir_ptr;
    std::fclose(run->rep.out);
    s.gf_buffer = std::move(run->gf.gf_file.buffer);
    if (!s.gf_buffer) broken("the GF record lost its buffer");
    run->~run_state();  // the run's streams close here
    return result;
}

// What the converter promises about the disk after a run: out.pxl the new,
// complete font after exit 0 and what it held before after exit 1, nothing
// else beside the GF file, the GF file unchanged, no descriptor left open.
// Returns out.pxl's bytes.
const std::vector<uint8_t>& check_disk(scratch& s, const run_result& r, const uint8_t* data, std::size_t size) {
    if (r.status != 0 && r.status != 1) broken("exit status neither 0 nor 1", r.status);
    static std::vector<uint8_t> bytes;
    if (!read_file(s.pxl_name, bytes)) broken("out.pxl has gone or cannot be read whole", errno);
    if (r.status == 0) {
        pxl_view pxl(bytes.data(), bytes.size());
        std::string problem = pxl.frame_problem();
        if (!problem.empty()) broken("exit 0 with an incomplete PXL file: " + problem);
        if (pxl.dir_ptr() != r.dir_ptr)
            broken("trailer's dir_ptr differs", pxl.dir_ptr(), static_cast<long>(r.dir_ptr));
        // Taken, not copied: a large font's file can be hundreds of
        // megabytes.
        s.earlier.swap(bytes);
    } else if (bytes != s.earlier) {
        broken("exit 1 changed out.pxl", static_cast<long>(bytes.size()));
    }
    for (const std::string& name : other_entries(s)) {
        if (name != "out.pxl") broken("a file left in the scratch directory: " + name);
    }

    if (!gf_unchanged(s, data, size)) broken("the GF file changed");
    // A run holds a few descriptors at once (the GF file, the temporary,
    // the look at the output's first bytes): one left open is among these,
    // whichever of the others were closed before it.
    for (int i = 0; i < descriptors_checked; ++i) {
        int fd = s.free_fd + i;
        if (s.was_free[i] && (fcntl(fd, F_GETFD) != -1 || errno != EBADF)) broken("a descriptor was left open", fd);
    }
    return r.status == 0 ? s.earlier : bytes;
}

// A large out.pxl, left by an input of many large characters, would be
// read and compared whole twice for every input after it that fails: it
// is put back to a few bytes of no font, and the memory that held it goes.
void forget_a_large_output(scratch& s) {
    constexpr std::size_t large_output = 1 << 20;
    if (s.earlier.size() <= large_output) return;
    static const std::vector<uint8_t> no_font = {'n', 'o', ' ', 'f', 'o', 'n', 't', '\n'};
    int out = open(s.pxl_name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0 || write(out, no_font.data(), no_font.size()) != static_cast<ssize_t>(no_font.size())) {
        broken("cannot put back a small out.pxl", errno);
    }
    close(out);
    s.earlier = no_font;
    s.earlier.shrink_to_fit();
}

// The model's account of a run against the converter's: the same status
// and, for a complete run, the same file.
void check_model(const run_result& r, const std::vector<uint8_t>& pxl, const uint8_t* data, std::size_t size,
                 bool large) {
    const char* with = large ? "with --large-characters, " : "";
    model_result expected = model_conversion(data, size, pxl.data(), pxl.size(), large);
    if (r.status != expected.status) {
        broken((std::string(with) + "exit status differs from the model's").c_str(), r.status, expected.status);
    }
    if (r.status == 0 && !expected.same_file()) {
        broken((std::string(with) + "PXL file differs from the model's at byte (offset, length)").c_str(),
               static_cast<long>(expected.first_difference), static_cast<long>(pxl.size()));
    }
}

// Whether a report ends with the message of one of the raster's limits and
// the line beside it that names the option (caught in the same string).
// Most reports do not name the option, and a search forwards rules them
// out cheaply: one backwards compares at every position.
bool stopped_at_a_limit(const std::string& report) {
    if (report.find("--large-characters") == std::string::npos) return false;
    for (const char* limit : {" Pixels beyond left limit", " Pixels beyond right limit", " Pixels beyond bottom limit",
                              " Pixels beyond top limit"}) {
        std::size_t at = report.rfind(std::string(limit) + "quillmark: ");
        if (at != std::string::npos && report.find("--large-characters", at) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scratch& s = the_scratch;
    if (s.dir.empty()) s.make();
    s.note_free_descriptors();
    write_gf(s, data, size);

    static std::string plain_report, large_report;
    run_result plain = convert_once(s, false, plain_report);
    const std::vector<uint8_t>& plain_bytes = check_disk(s, plain, data, size);
    check_model(plain, plain_bytes, data, size, false);
    // Only a run that did not stop at a raster limit is compared with the
    // run with the option, and only a complete one has a file of its own.
    const bool compared = !stopped_at_a_limit(plain_report);
    static std::vector<uint8_t> plain_pxl;
    plain_pxl.clear();
    if (compared && plain.status == 0) plain_pxl = plain_bytes;

    run_result large = convert_once(s, true, large_report);
    const std::vector<uint8_t>& large_bytes = check_disk(s, large, data, size);
    check_model(large, large_bytes, data, size, true);
    if (compared) {
        if (large.status != plain.status)
            broken("--large-characters changed the exit status", plain.status, large.status);
        if (large_report != plain_report) broken("--large-characters changed the report");
        // After exit 1 both runs left out.pxl as it was, which check_disk
        // holds them to.
        if (plain.status == 0 && large_bytes != plain_pxl) broken("--large-characters changed the PXL file");
    }
    forget_a_large_output(s);
    return 0;
}
