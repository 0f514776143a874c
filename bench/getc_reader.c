/* getc_reader: the benchmark's floor for a reader that takes one stream call
 * per byte.  Reads FILE to its end with getc_unlocked, classifies every byte
 * (printable 32..126 or not, as the converter does for a special's bytes)
 * and prints the counts, so that the work cannot be optimized away.
 *
 *   getc_reader FILE
 */
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: getc_reader FILE\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    unsigned long long printable = 0, other = 0;
    int c;
    while ((c = getc_unlocked(f)) != EOF) {
        if (c >= 32 && c <= 126) {
            ++printable;
        } else {
            ++other;
        }
    }
    printf("%llu printable, %llu other\n", printable, other);
    fclose(f);
    return 0;
}
