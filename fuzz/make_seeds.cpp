// Writes the hand-made malformed GF files of tests/malformed/cases.cpp into
// a directory as fuzz seeds, hand-NAME.gf each; the large ones, which serve
// the bounded-cost checks rather than the fuzzer, are left out.
//
//   fuzz_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    constexpr std::size_t largest_seed = 16 * 1024;
    int written = 0;
    for (const gf_case& c : hand_made_cases()) {
        if (c.bytes.size() > largest_seed) continue;
        std::string name = std::string(argv[1]) + "/hand-" + c.name + ".gf";
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write\n", name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
