// pxlshow: checks a PXL font file and shows what is in it.
#include <cstdio>

#include "pxlshow/cli.h"

int main(int argc, char** argv) {
    const int status = pxlshow::run(argc, argv, stdout, stderr);
    if (std::fflush(stdout) != 0) {
        std::fputs("pxlshow: cannot write standard output\n", stderr);
        return pxlshow::exit_broken;
    }
    return status;
}
