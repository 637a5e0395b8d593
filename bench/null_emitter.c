/* An emitter that writes nothing. With it (`vekc -s null`, the library in
 * VEKC_EMITTER_DIR) vekc does all its own work, preprocessing, parsing and
 * building the records, and calls emit for every class; a full run less
 * this one is what the header emitter and the writing cost. */
#include <stdio.h>

FILE *emit(const char *file, void *entry, void *table) {
    (void)file;
    (void)entry;
    (void)table;
    return NULL;
}
