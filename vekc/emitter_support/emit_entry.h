// What every emitter's emit does before it writes a class.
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

}  // namespace emitter_support
