// What every emitter's emit does around the writing of a class.
#pragma once

#include <cstdio>

#include "vekc_services.h"

namespace emitter_support {

struct EmitStart {
    bool needsMetaPass;  // the compiler asks for a metaclass pass
    FILE *stream;        // the class's output stream; null for an entry that is no class
    FILE *result;        // what emit returns for an entry that is no class
};

// Asks whether a metaclass pass follows (for every entry, before its kind
// is looked at), sets the compiler's C++ flag, hands a module back to the
// compiler, and opens the output of `kind` for a class.
EmitStart startEmit(const char *file, Entry *entry, const char *kind);

// The whole of an emitter's emit: after startEmit, a class is written by
// `writeClass(stream, needsMetaPass)` into the stream that emit returns;
// any other entry gets startEmit's result.
template <class WriteClass>
FILE *runEmit(const char *file, Entry *entry, const char *kind, WriteClass &&writeClass) {
    EmitStart start = startEmit(file, entry, kind);
    if (start.stream == nullptr) return start.result;
    writeClass(start.stream, start.needsMetaPass);
    return start.stream;
}

}  // namespace emitter_support
