// The emitter's state of one pass, the helpers the sections share, and the
// section writers in the order writePass calls them.
#pragma once

#include <cstdint>
#include <string>

#include "header_writer.h"
#include "vekc_services.h"

namespace derovod {

struct EmitterSettings {
    bool oidlSource = false;         // "csc": the class was declared in OIDL
    bool ppcTarget = false;          // "ppc"
    bool noVaDefault = false;        // "novadefault"
    bool noDescriptors = false;      // OIDL with "nodesc"
    bool noApplyStubs = true;
    bool noRedispatchStubs = true;
    const char *classInitRoutine = nullptr;  // the class's "classinit"
    const char *shadowValue = nullptr;       // the class's "shadow"
    const char *linkageKeyword = "VEKLINK";
};

// Module-level state of a pass; computePassSettings resets it at the start of
// every pass.
struct EmitterState {
    EmitterSettings settings;

    bool hasInstanceData = false;
    const char *currentClassName = nullptr;
    const char *metaPassClassName = nullptr;  // set for the metaclass pass only

    int32_t overrideMethodCount = 0;
    int32_t staticMethodCount = 0;
    int32_t generalMethodCount = 0;
    int32_t classDataEntryCount = 0;
    int32_t nonInternalDataCount = 0;
    int32_t procMethodCount = 0;
    int32_t varargsFuncCount = 0;  // never counted
    int32_t migratedMethodCount = 0;
    int32_t selectInheritedCount = 0;

    EntryList reintroduced = {};      // owned by the pass, released by its closing lines
    EntryList initializerTable = {};  // owned by the pass, released by emit
};

extern EmitterState state;

// Values of one call of writePass, computed before anything is written.
struct PassValues {
    const char *guardKind = "xih";     // "mxih" in the metaclass pass
    std::string externalPrefix;        // prefix of method function names
    const char *classPrefixValue = nullptr;  // prefix of "class" methods' functions, or null
    bool scopeIsExtern = true;
};

// ---- Shared helpers ---------------------------------------------------------

// Whether the entry belongs to the current pass: it carries "class" exactly
// when the metaclass pass is on.
// `pass` is the pass being written (vektmeta) unless a caller decides for a
// pass whose switch is still to come.
bool belongsToPass(Entry *entry, int pass = vektmeta);

// An entry is an override when it is of the override kind or names the
// method it overrides, whatever its kind.
inline bool isOverride(const Entry *method) {
    return method->kind == kindOverrideMethod || method->overriddenMethod != nullptr;
}
inline bool isNewMethod(const Entry *method) {
    return method->kind == kindNewMethod && method->overriddenMethod == nullptr;
}

// A modifier's value, or null when the entry does not carry it.
inline const char *modifier(Entry *entry, const char *name) { return vektgetatt(entry, name); }
// A modifier given without a value reads as "\x01".
inline bool hasNoValue(const char *value) { return value != nullptr && value[0] == '\x01'; }
// The value of a modifier that the header writes out. One given without a
// value is reported when `report` is set (error 230, against the class's
// source file and the given line) and counts as absent.
const char *writtenModifierValue(Entry *entry, const char *name, Entry *cls, int line,
                                 bool report = true);

// The leading text, the compiler's class prefix and the trailing text.
std::string classPrefixedName(const char *leading, const char *trailing);
// A text already in double quotes is used as it stands; any other is
// wrapped in them, its quotes, backslashes and control bytes escaped.
std::string quoteString(const char *text);

// The new-method walk: the class's methodList, then the pass's reintroduced
// methods, visiting the new methods of the pass in that order.
inline bool isNewMethodOfPass(Entry *method) {
    return method != nullptr && isNewMethod(method) && belongsToPass(method);
}
template <class Visit>
void forEachNewMethod(Entry *cls, Visit &&visit) {
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (isNewMethodOfPass(method)) visit(method);
    for (uint32_t i = 0; i < state.reintroduced.count; ++i)
        if (isNewMethodOfPass(state.reintroduced.items[i])) visit(state.reintroduced.items[i]);
}

// The prefix of a method's procedure name: the class prefix value for a
// "class" method (empty when the class has none), else the external prefix.
const char *procedurePrefix(Entry *method, const PassValues &pass);

// The name of a method's apply stub. An "apply" without a value is fatal.
std::string applyStubName(Entry *method);

// ---- Initializer table --------------------------------------------------------

// The class's initializers of the given pass, in release order.
EntryList buildInitializerTable(Entry *cls, int pass = vektmeta);
void orderByReleaseOrder(EntryList *table, Entry *cls, int pass = vektmeta);
// Releases the items array of a list the emitter built.
void releaseItemsArray(EntryList &list);
// Releases each item, then the items array, of a list the compiler handed
// over (the reintroduced methods).
void releaseItemsAndArray(EntryList &list);

// ---- Driver -------------------------------------------------------------------

// Resets the state and reads the settings for the pass `pass` (0: class,
// 1: metaclass), writing the stub-default comment.
void computePassSettings(FILE *stream, Entry *cls, int pass);
FILE *writePass(FILE *stream, const char *file, Entry *cls);

// ---- Section writers, in header order -------------------------------------------

PassValues computePassValues(Entry *cls);
// Guard, includes and pass-through text, scope macro, method count, class
// initialization, instance data and its macros, the primary implementation
// section, trace macro, method macros and the class-data structures.
void writePrologue(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeApplyStubs(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeNewMethods(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeOverrideMethods(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeRegistrationTables(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeClassInfo(HeaderWriter &out, Entry *cls, const PassValues &pass);
void writeClassCreation(HeaderWriter &out, Entry *cls, const PassValues &pass);
// Assignment-operator macros, then the initializer and destructor macros.
void writeInitializerMacros(HeaderWriter &out, Entry *cls, const PassValues &pass);
// The two closing lines, then the release of the reintroduced list.
void writeClosingLines(HeaderWriter &out, Entry *cls, const PassValues &pass);

}  // namespace derovod
