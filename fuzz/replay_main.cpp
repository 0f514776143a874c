// Replays files through the fuzz entry without libFuzzer, so that the corpus
// and every input that ever failed run with the normal test suite, under
// g++ and in the sanitizer build.
//
//   fuzz_replay PATH...
//
// Each PATH is a file or a directory, whose regular files run in name order
// (subdirectories too), all but the notes beside them (*.md).  A broken invariant aborts inside the entry; the name
// printed last is the input that broke it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/helpers/read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

void collect(const fs::path& p, std::vector<fs::path>& files) {
    if (fs::is_directory(p)) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(p)) {
            if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
        }
    } else {
        files.push_back(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-DIRECTORY...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 2;
        }
        collect(argv[i], files);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::printf("%s\n", f.c_str());
        std::fflush(stdout);
        std::vector<uint8_t> bytes;
        if (!read_file(f, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", f.c_str());
            return 2;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
