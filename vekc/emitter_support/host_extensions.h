// Services of our compiler that the compiler interface does not promise:
// another host may lack them. An emitter refers to them weakly, so that it
// loads in any host that provides the interface, and calls one only where
// the host has it.
#pragma once

#include "vekc_services.h"

extern "C" {
void vektmrinote(const char *file, int line, int number, ...) __attribute__((weak));
void vektemitDeclarations(FILE *stream) __attribute__((weak));
Entry *vektfindClass(const char *name) __attribute__((weak));
const EntryList *vektvisibleMethods(Entry *cls) __attribute__((weak));
}

namespace emitter_support {

// Whether the host attaches notes to its reports (vektmrinote).
inline bool hostAttachesNotes() { return vektmrinote != nullptr; }
// Whether the host writes the compilation's C declarations (vektemitDeclarations).
inline bool hostWritesDeclarations() { return vektemitDeclarations != nullptr; }
// The class of the C name, where the host finds classes by name
// (vektfindClass); null otherwise.
inline Entry *classNamed(const char *name) {
    return vektfindClass != nullptr ? vektfindClass(name) : nullptr;
}
// The methods visible from a class, where the host lists them
// (vektvisibleMethods); null otherwise, and the emitter walks the
// ancestors itself.
inline const EntryList *hostVisibleMethods(Entry *cls) {
    return vektvisibleMethods != nullptr ? vektvisibleMethods(cls) : nullptr;
}

}  // namespace emitter_support
