// Handing the entries of a compilation to the emitter in use: the command
// sets the emitter of each output kind in turn, and an emitter hands a
// module back (vektemitModule) to have each of its members emitted.
#include "compiler/services/records_internal.h"

namespace vekc {
namespace {

EmitFunction &emitterInUse() {
    static EmitFunction emit = nullptr;
    return emit;
}

}  // namespace

void setEmitFunction(EmitFunction emit) { emitterInUse() = emit; }

FILE *emitEntry(const char *file, Entry *entry) {
    EmitFunction emit = emitterInUse();
    if (emit == nullptr) return nullptr;
    if (entry->kind == kindClass) {
        const char *prefix = internal::extraOf(entry).functionPrefix;
        setClassPrefix(prefix != nullptr ? prefix : "");
    }
    return emit(file, entry, symbolTable());
}

}  // namespace vekc

using namespace vekc;

extern "C" FILE *vektemitModule(const char *file, Entry *module, const char *) {
    FILE *result = nullptr;
    for (Entry *member : moduleMembers(module)) {
        if (emitterInUse() == nullptr) {
            vektmriinternal(vektfilePath, 0, diag::no_module_emitter, member->name, nullptr);
            return nullptr;
        }
        result = emitEntry(file, member);
    }
    return result;
}
