// Writes GF files for the fuzzer and for the bounded-cost checks.
//
//   fuzz_seeds DIR          the hand-made malformed files of
//                           tests/malformed/cases.cpp, hand-NAME.gf each;
//                           the large ones are left out
//   fuzz_seeds --cost DIR   large files whose run must cost no more than
//                           their size (fuzz/bounded_cost.sh times them)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cases.h"
#include "gf_builder.h"

namespace {

bool write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "%s: cannot write\n", name.c_str());
    return static_cast<bool>(out);
}

constexpr std::size_t ten_mb = 10 << 20;

gf_builder start() {
    gf_builder g;
    g.pre("cost");
    return g;
}

std::vector<uint8_t> finish(gf_builder& g) {
    g.post().post_post(g.post_pos).ending();
    return g.bytes;
}

struct cost_input {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<cost_input> cost_inputs() {
    std::vector<cost_input> v;
    {
        // A few bytes claiming a special of 2^31 - 1 bytes, between
        // characters and inside one.
        gf_builder g = start();
        g.xxx4(0x7fffffff);
        v.push_back({"xxx4-2g-between", finish(g)});
        gf_builder h = start();
        h.boc(1, 0, 10, 0, 10).paint(3).xxx4(0x7fffffff);
        v.push_back({"xxx4-2g-inside", finish(h)});
    }
    {
        // Refused runs of 16,777,215 pixels, four bytes each.
        gf_builder g = start();
        g.boc(2, 0, 10, 0, 0).paint(5);
        while (g.bytes.size() < ten_mb) g.u8(66).u24(0xffffff);
        g.eoc();
        v.push_back({"refused-runs-10mb", finish(g)});
    }
    {
        // The largest skips, four bytes each: n goes below -10^13.
        gf_builder g = start();
        g.boc(3, 0, 10, 0, 0).paint(5);
        while (g.bytes.size() < ten_mb) g.u8(73).u24(0xffffff);
        g.paint(2).eoc();
        v.push_back({"skip3s-10mb", finish(g)});
    }
    {
        // boc and eoc with the whole raster as the box, 26 bytes a character.
        gf_builder g = start();
        for (int c = 0; g.bytes.size() < ten_mb; c = (c + 1) % 128) g.boc(c, -50, 250, -70, 148).eoc();
        v.push_back({"full-boxes-10mb", finish(g)});
    }
    {
        // Full boxes painted black row by row: the largest output per byte.
        gf_builder g = start();
        for (int c = 0; g.bytes.size() < ten_mb; c = (c + 1) % 128) {
            g.boc(c, -50, 250, -70, 148);
            for (int row = 0; row < 219; ++row) {
                if (row > 0) g.skip(0);
                g.paint(0).paint(300);
            }
            g.eoc();
        }
        v.push_back({"black-boxes-10mb", finish(g)});
    }
    {
        // Specials of 255 printable bytes between characters.
        gf_builder g = start();
        while (g.bytes.size() < ten_mb) g.xxx(std::string(255, 'x'));
        v.push_back({"specials-10mb", finish(g)});
    }
    {
        // Only 223s: the backward scan seeks byte by byte through all of it.
        v.push_back({"only-223s-20mb", std::vector<uint8_t>(2 * ten_mb, 223)});
        gf_builder g = start();
        g.glyph(65, 0, 0, {"#"});
        g.post().post_post(g.post_pos).ending(static_cast<int>(2 * ten_mb));
        v.push_back({"font-then-20mb-of-223s", g.bytes});
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    bool cost = argc == 3 && std::strcmp(argv[1], "--cost") == 0;
    if (argc != 2 && !cost) {
        std::fprintf(stderr, "usage: %s [--cost] DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[argc - 1];
    int written = 0;
    if (cost) {
        for (const cost_input& c : cost_inputs()) {
            if (!write(dir + "/" + c.name + ".gf", c.bytes)) return 1;
            ++written;
        }
    } else {
        constexpr std::size_t largest_seed = 16 * 1024;
        for (const gf_case& c : hand_made_cases()) {
            if (c.bytes.size() > largest_seed) continue;
            if (!write(dir + "/hand-" + c.name + ".gf", c.bytes)) return 1;
            ++written;
        }
    }
    std::printf("%d files written\n", written);
    return 0;
}
