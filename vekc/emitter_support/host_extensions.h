// Services of our compiler that the compiler interface does not promise:
// another host may lack them. An emitter refers to them weakly, so that it
// loads in any host that provides the interface, and calls one only where
// the host has it.
#pragma once

#include <optional>

#include "vekc_services.h"

extern "C" {
void vektmrinote(const char *file, int line, int number, ...) __attribute__((weak));
void vektemitDeclarations(FILE *stream) __attribute__((weak));
Entry *vektfindClass(const char *name) __attribute__((weak));
const EntryList *vektvisibleMethods(Entry *cls) __attribute__((weak));
const char *const *vektvisibleMethodNames(Entry *cls) __attribute__((weak));
const char *const *vektinheritedMethodNames(Entry *cls, int meta, uint32_t *count)
    __attribute__((weak));
const char *vektmodifierAt(Entry *entry, uint32_t index, const char **value) __attribute__((weak));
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

// Names the host hands over, in its storage.
struct HostNames {
    const char *const *names;
    uint32_t count;
    const char *const *begin() const { return names; }
    const char *const *end() const { return names + count; }
};
// The names of the class's inherited methods of the class pass or the
// metaclass pass, in the order of its inheritedMethods cells, where the
// host lists them (vektinheritedMethodNames); none otherwise, and the
// emitter reads the cells' entries itself.
inline std::optional<HostNames> hostInheritedMethodNames(Entry *cls, bool metaclassPass) {
    if (vektinheritedMethodNames == nullptr) return std::nullopt;
    HostNames listed{nullptr, 0};
    listed.names = vektinheritedMethodNames(cls, metaclassPass ? 1 : 0, &listed.count);
    if (listed.count == 0) listed.names = nullptr;
    return listed;
}
// Whether the host lists the methods visible from a class (vektvisibleMethods).
inline bool hostListsVisibleMethods() { return vektvisibleMethods != nullptr; }
// The names of the methods the host lists as visible from a class, index
// for index (vektvisibleMethodNames); null where the host lacks it.
inline const char *const *hostVisibleMethodNames(Entry *cls) {
    return vektvisibleMethodNames != nullptr ? vektvisibleMethodNames(cls) : nullptr;
}
// Whether the host promises that equal names are one string, so that names
// may be keyed by pointer: a host that hands out interned names
// (vektvisibleMethodNames) does.
inline bool hostInternsNames() { return vektvisibleMethodNames != nullptr; }
// Whether the host lists an entry's modifiers (vektmodifierAt).
inline bool hostListsModifiers() { return vektmodifierAt != nullptr; }

}  // namespace emitter_support
