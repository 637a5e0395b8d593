/*
 * Starts the output for one entry: a class gets an opened file, a module is emitted through its
 * service, and other kinds get neither.
 */
#include "emitter_support/emit_entry.h"

namespace emitter_support {

EmitStart startEmit(const char *file, Entry *entry, const char *kind) {
    bool needsMetaPass = vektimplicitMeta(entry) != 0;
    vektCPP = 1;
    if (entry->kind == kindClass) return {needsMetaPass, vektopenEmitFile(file, kind), nullptr};
    if (entry->kind == kindModule)
        return {needsMetaPass, nullptr, vektemitModule(file, entry, kind)};
    return {needsMetaPass, nullptr, nullptr};
}

}  // namespace emitter_support
