// The frame of every pass: include guard, includes and pass-through text,
// scope macro, instance data, the primary implementation section, the method
// macros and the class-data structures; and the two closing lines.
#include "emitter.h"

namespace derovod {

PassValues computePassValues(Entry *cls) {
    PassValues pass;
    pass.guardKind = vektmeta == 1 ? "mxih" : "xih";
    const char *externalPrefix = modifier(cls, "externalprefix");
    const char *compilerPrefix = vektclassPrefix != nullptr ? vektclassPrefix : "";
    pass.externalPrefix = externalPrefix != nullptr ? externalPrefix : compilerPrefix;
    pass.classPrefixValue = modifier(cls, "classprefix");
    pass.scopeIsExtern = externalPrefix != nullptr || compilerPrefix[0] != '\0';
    return pass;
}

void writePrologue(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

void writeClosingLines(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {
    releaseItemsAndArray(state.reintroduced);
}

}  // namespace derovod
