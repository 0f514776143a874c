// quillmark: converts one GF font into a PXL font.
#include "driver/run.h"

int main(int argc, char** argv) { return quillmark_main(argc, argv); }
