// The emitter's entry point: the class pass and, when the compiler asks for
// one, the metaclass pass, each with its settings and sections.
#include "emitter.h"

namespace derovod {

Pass::~Pass() {
    releaseItemsAndArray(reintroduced);
    releaseItemsArray(initializerTable);
}

void computePassSettings(Pass &pass) {
    Entry *cls = pass.cls;
    EmitterSettings &settings = pass.settings;
    // Class modifiers are the same in both passes: a missing value is
    // reported once, in the class pass.
    bool report = pass.number == 0;

    settings.oidlSource = vektgetgatt("csc") != 0;
    settings.ppcTarget = vektgetgatt("ppc") != 0;
    settings.noVaDefault = vektgetgatt("novadefault") != 0;
    settings.classInitRoutine = writtenModifierValue(cls, "classinit", cls, 0, report);
    settings.noDescriptors = settings.oidlSource && vektgetgatt("nodesc") != 0;

    pass.currentClassName = cls->name;
    pass.metaPassClassName = pass.number == 1 ? cls->name : nullptr;

    settings.shadowValue = modifier(cls, "shadow");
    settings.linkageKeyword = "VEKLINK";

    if (settings.oidlSource) {
        settings.noApplyStubs = vektgetgatt("noapstubs") != 0;
        settings.noRedispatchStubs = vektgetgatt("nordstubs") != 0;
    } else {
        bool kernelStubs = vektgetgatt("notc") == 0 && vektgetgatt("vekboot") == 0;
        settings.noApplyStubs = kernelStubs;
        settings.noRedispatchStubs = kernelStubs;
    }

    pass.guardKind = pass.number == 1 ? "mxih" : "xih";
    const char *externalPrefix = writtenModifierValue(cls, "externalprefix", cls, 0, report);
    const char *compilerPrefix = vektclassPrefix != nullptr ? vektclassPrefix : "";
    pass.externalPrefix = externalPrefix != nullptr ? externalPrefix : compilerPrefix;
    pass.classPrefixValue = writtenModifierValue(cls, "classprefix", cls, 0, report);
    pass.scopeIsExtern = externalPrefix != nullptr || compilerPrefix[0] != '\0';

    // Instance data of this pass: data items of the pass that are not
    // "staticdata".
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (belongsToPass(data, pass) && modifier(data, "staticdata") == nullptr)
            pass.hasInstanceData = true;

    pass.reintroduced = vektGetReintroducedMethods(cls);
    // Built for the pass that follows, whose "class" selection every writer
    // of that pass makes too, although the compiler switches passes later.
    pass.initializerTable = buildInitializerTable(cls, pass.number);
}

// The header of one pass, section by section.
void writePass(HeaderWriter &out, Pass &pass) {
    writePrologue(out, pass);
    if (!pass.settings.noApplyStubs) writeApplyStubs(out, pass);
    writeNewMethods(out, pass);
    buildAncestorMethodList(pass);
    writeOverriddenMethods(out, pass);
    writeRegistrationTables(out, pass);
    writeClassInfo(out, pass);
    writeClassCreationRoutine(out, pass);
    out.attributeStubs(pass.cls, pass.externalPrefix.c_str(), pass.classPrefixValue);
    writeInitializerMacros(out, pass);
    writeClosingLines(out, pass);
}

namespace {

// One pass from its setup to its release: the compiler switches to the pass
// after its settings are read, and whatever the pass owns is released even
// when a fatal diagnostic ends the run in the middle of it.
void runPass(HeaderWriter &out, Entry *cls, Stab *table, int number, bool needsMetaPass) {
    Pass pass(cls, number);
    computePassSettings(pass);
    vektinitialiseMeta(cls, table, number, needsMetaPass);
    writePass(out, pass);
}

}  // namespace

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
    // Type codes exist before the class pass's setup copies the reintroduced
    // methods, so the copies carry them too.
    if (vektgetgatt("csc") == 0 && vektgetgatt("notc") == 0) vektcreateTypeCodes(table);
    {
        HeaderWriter out(stream);
        runPass(out, entry, table, 0, needsMetaPass);
        if (needsMetaPass) runPass(out, entry, table, 1, needsMetaPass);
    }
    vektuninitialiseMeta(entry);
    return stream;
}
