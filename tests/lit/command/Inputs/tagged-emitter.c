/* An emitter of kind KIND whose header is the line TAG, built with -D KIND=
   and -D TAG=, to tell apart libraries of one kind in several directories. */
#include <stdio.h>

FILE *vektopenEmitFile(const char *file, const char *kind);

FILE *emit(const char *file, void *entry, void *table) {
    (void)entry;
    (void)table;
    FILE *stream = vektopenEmitFile(file, KIND);
    fputs(TAG "\n", stream);
    return stream;
}
