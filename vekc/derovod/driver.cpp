// The emitter's entry point: the class pass and, when the compiler asks for
// one, the metaclass pass, each with its settings and sections.
#include "emitter.h"

namespace derovod {

EmitterState state;

void computePassSettings(FILE *stream, Entry *cls, int pass) {
    EmitterSettings &settings = state.settings;

    state.overrideMethodCount = 0;
    state.staticMethodCount = 0;
    state.generalMethodCount = 0;
    state.classDataEntryCount = 0;
    state.nonInternalDataCount = 0;
    state.procMethodCount = 0;
    state.varargsFuncCount = 0;
    state.migratedMethodCount = 0;
    state.selectInheritedCount = 0;
    state.hasInstanceData = false;

    settings.oidlSource = vektgetgatt("csc") != 0;
    settings.ppcTarget = vektgetgatt("ppc") != 0;
    settings.noVaDefault = vektgetgatt("novadefault") != 0;
    // Both passes read it; a missing value is reported once.
    settings.classInitRoutine = writtenModifierValue(cls, "classinit", cls, 0, pass == 0);
    settings.noDescriptors = settings.oidlSource && vektgetgatt("nodesc") != 0;

    state.currentClassName = cls->name;
    state.metaPassClassName = nullptr;

    settings.shadowValue = modifier(cls, "shadow");
    settings.linkageKeyword = "VEKLINK";

    if (settings.oidlSource) {
        vektfullComment(stream,
                        "-- By default, for classes declared using OIDL,\n"
                        "-- this emitter defines redispatch/apply stubs.\n"
                        "-- To override this default, use \"noapstubs\", and/or \"nordstubs\".\n");
        settings.noApplyStubs = vektgetgatt("noapstubs") != 0;
        settings.noRedispatchStubs = vektgetgatt("nordstubs") != 0;
    } else {
        vektfullComment(stream,
                        "-- By default, for classes declared using IDL,\n"
                        "-- this emitter doesn't define redispatch/apply stubs.\n"
                        "-- Instead, it requests that the VEK kernel produce them.\n"
                        "-- To override this default, use the \"notc\" modifier.");
        bool kernelStubs = vektgetgatt("notc") == 0 && vektgetgatt("vekboot") == 0;
        settings.noApplyStubs = kernelStubs;
        settings.noRedispatchStubs = kernelStubs;
    }

    state.reintroduced = vektGetReintroducedMethods(cls);
    // Built for the pass that follows, whose "class" selection every writer
    // of that pass makes too, although the compiler switches passes later.
    state.initializerTable = buildInitializerTable(cls, pass);
}

FILE *writePass(FILE *stream, const char * /*file*/, Entry *cls) {
    PassValues pass = computePassValues(cls);
    HeaderWriter out(stream);

    writePrologue(out, cls, pass);
    if (!state.settings.noApplyStubs) writeApplyStubs(out, cls, pass);
    writeNewMethods(out, cls, pass);
    writeOverrideMethods(out, cls, pass);
    vektfullComment(stream, "-- Routines and Structures to create the class object");
    out.write("\n");
    writeRegistrationTables(out, cls, pass);
    writeClassInfo(out, cls, pass);
    writeClassCreation(out, cls, pass);
    vektgenAttStubs(stream, cls, pass.externalPrefix.c_str(), pass.classPrefixValue);
    writeInitializerMacros(out, cls, pass);
    writeClosingLines(out, cls, pass);
    return stream;
}

static FILE *runPass(FILE *stream, const char *file, Entry *cls, Stab *table, int pass,
                     bool needsMetaPass) {
    if (pass == 1) {
        computePassSettings(stream, cls, 1);
        state.metaPassClassName = cls->name;
    }
    vektinitialiseMeta(cls, table, pass, needsMetaPass);
    FILE *result = writePass(stream, file, cls);
    releaseItemsArray(state.initializerTable);
    return result;
}

}  // namespace derovod

using namespace derovod;

extern "C" __attribute__((visibility("default"))) FILE *emit(const char *file, Entry *entry,
                                                             Stab *table) {
    bool needsMetaPass = vektimplicitMeta(entry) != 0;
    vektCPP = 1;
    if (entry->kind != kindClass) {
        if (entry->kind == kindModule) return vektemitModule(file, entry, "xih");
        return nullptr;
    }

    FILE *stream = vektopenEmitFile(file, "xih");
    // Type codes exist before the pass setup copies the reintroduced
    // methods, so the copies carry them too.
    if (vektgetgatt("csc") == 0 && vektgetgatt("notc") == 0) vektcreateTypeCodes(table);
    computePassSettings(stream, entry, 0);
    FILE *result = runPass(stream, file, entry, table, 0, needsMetaPass);
    if (needsMetaPass) result = runPass(stream, file, entry, table, 1, needsMetaPass);
    vektuninitialiseMeta(entry);
    return result;
}
