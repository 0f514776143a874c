// quillmark: converts one GF font into a PXL font.
//
// A sole --help or --version is answered here, before any file is looked
// at; every other argument list ("-h" and "--help x" included) names files.
#include <cstring>

#include "driver/run.h"
#include "support/messages.h"
#include "support/report.h"

namespace {

const char* option_answer(int argc, char** argv) {
    if (argc != 2) return nullptr;
    if (std::strcmp(argv[1], "--help") == 0) return msg::usage;
    if (std::strcmp(argv[1], "--version") == 0) return msg::version;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* answer = option_answer(argc, argv)) {
        report console;
        say_text(console, answer);
        flush_report(console);
        return 0;
    }
    return quillmark_main(argc, argv);
}
