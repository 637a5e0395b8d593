/* An emitter of kind "summary": for each class, a file <stem>.summary that
   names the class, its parents and its methods. docs/emitters.md builds it
   step by step. */
#include "vekc_emitter.h"

VEKC_EMITTER_EXPORT FILE *emit(const char *file, Entry *entry, Stab *table) {
    (void)table;
    /* A module's classes are emitted one by one, through emit again. */
    if (entry->kind == kindModule) return vektemitModule(file, entry, "summary");
    if (entry->kind != kindClass) return NULL;

    /* The compiler opens the output, <output directory>/<stem>.summary, and
       writes it in place only when the compilation has no error. */
    FILE *stream = vektopenEmitFile(file, "summary");
    if (!stream) return NULL;
    fprintf(stream, "class %s", entry->name);
    const char *separator = " : ";
    for (EntryCell *cell = entry->parents; cell; cell = cell->next) {
        fprintf(stream, "%s%s", separator, cell->entry->name);
        separator = ", ";
    }
    fputs("\n", stream);
    for (Entry *method = entry->methodList; method; method = method->next) {
        fprintf(stream, "  method %s\n", method->name);
    }
    return stream;
}
