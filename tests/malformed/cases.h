// Hand-made malformed GF files: each one aims at a place where a converter
// of this format can go wrong on bad input (a limit, a length, a pointer, an
// opcode in the wrong place), with what the converter must make of it.
//
// The table serves the malformed-input test, which runs the real executable
// on every entry, and the fuzz corpus, which takes the small ones as seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A character that a completed conversion must have written exactly: its
// directory entry and every word of its raster, top row first.
struct expected_glyph {
    int code;
    int width, height, x_offset, y_offset;
    std::vector<uint32_t> words;
};

struct gf_case {
    enum class ending { completes, fails, either };

    std::string name;  // letters, digits and underscores: says what is wrong
    std::vector<uint8_t> bytes;
    ending expect = ending::either;
    // completes: a text the report must hold `times` times (0: must not
    // hold); fails: the fatal message that ends the report.  Empty: nothing
    // beyond the general rules.
    std::string message;
    int times = 1;
    bool regex = false;                  // message is an ECMAScript pattern, not a text
    std::vector<expected_glyph> glyphs;  // checked when the run completes
};

std::vector<gf_case> hand_made_cases();
