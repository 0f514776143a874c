// A second, deliberately naive account of a conversion, for the fuzz target
// to hold the converter against: the GF file as a byte array, a raster of
// one byte a pixel cleared for every character, every box narrowed pixel by
// pixel, every number 64-bit.  It shares no code with the converter.
//
// It gives the exit status and, for a complete run, every byte of the PXL
// file.  The console report is not modelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct model_result {
    int status = 1;
    std::vector<uint8_t> pxl;  // for status 0
};

// With `large`, as --large-characters converts.
model_result model_conversion(const uint8_t* data, std::size_t size, bool large = false);
