/* An emitter that prints a message on standard output while it writes its
   header, as emitters may. */
#include <stdio.h>

FILE *vektopenEmitFile(const char *file, const char *kind);

FILE *emit(const char *file, void *entry, void *table) {
    (void)entry;
    (void)table;
    FILE *stream = vektopenEmitFile(file, "noisy");
    printf("message of the noisy emitter\n");
    fputs("the noisy header\n", stream);
    return stream;
}
