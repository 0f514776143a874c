// pxlfonts: makes every PXL font a DVI file needs.
#include <cstdio>

#include "pxlfonts/cli.h"
#include "support/output_file.h"

int main(int argc, char** argv) {
    guard_standard_descriptors();
    const int status = pxlfonts::run(argc, argv, stdout, stderr);
    if (std::fflush(stdout) != 0) {
        std::fputs("pxlfonts: cannot write standard output\n", stderr);
        return pxlfonts::exit_missing;
    }
    return status;
}
