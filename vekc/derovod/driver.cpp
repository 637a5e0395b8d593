// The emitter's entry point: the class pass and, when the compiler asks for
// one, the metaclass pass, each with its settings and sections.
#include <cstring>
#include <iterator>

#include "emitter_support/emit_entry.h"
#include "derovod/emitter.h"
#include "vekc_emitter.h"

namespace derovod {

Pass::~Pass() {
    releaseItemsAndArray(reintroduced);
    for (auto &walked : ancestorReintroduced) releaseItemsAndArray(walked.second);
    releaseItemsArray(initializerTable);
}

namespace {

// The modifiers behind MethodFacts::carried, bit by bit.
constexpr const char *testedModifiers[] = {
    "class",  "procedure", "nonstatic", "nonstaticaccessors", "namelookup",
    "noself", "init",      "select",    "descriptor",
};
constexpr uint32_t testedCount = std::size(testedModifiers);
static_assert(1u << (testedCount - 1) == MethodFacts::descriptorGiven);

MethodFacts factsOf(Entry *method, bool reintroduced, int passNumber) {
    MethodFacts facts{};
    facts.entry = method;
    facts.name = method->name;
    const char *values[testedCount];
    facts.carried = static_cast<uint16_t>(
        emitter_support::carriedModifiers(method, testedModifiers, testedCount, values));
    facts.descriptor = values[testedCount - 1];
    facts.ofPass = facts.carries(MethodFacts::classModifier) ==
                   (passNumber == emitter_support::metaclassPassNumber);
    facts.reintroduced = reintroduced;
    facts.newKind = method->kind == kindNewMethod;
    facts.isNew = isNewMethod(method);
    facts.isOverride = isOverride(method);
    facts.lifecycle = lifecycleMethodOf(method->name);
    return facts;
}

// The one walk behind pass.methods and pass.methodNames.
void readMethods(Pass &pass) {
    std::vector<MethodFacts> &methods = pass.methods;
    std::string &names = pass.methodNames;
    auto read = [&](Entry *method, bool reintroduced) {
        methods.push_back(factsOf(method, reintroduced, pass.number));
        if (method->name != nullptr) names.append(method->name).push_back('\0');
    };
    for (Entry *method = pass.cls->methodList; method != nullptr; method = method->next)
        read(method, false);
    for (uint32_t i = 0; i < pass.reintroduced.count; ++i)
        if (Entry *method = pass.reintroduced.items[i]) read(method, true);
    // The block no longer grows: each name is pointed at in it.
    const char *copy = names.data();
    for (MethodFacts &method : methods)
        if (method.name != nullptr) {
            method.name = copy;
            copy += std::strlen(copy) + 1;
        }
}

// Whether a method of the class carries "class": only such a method's
// procedure is named with the class prefix.
bool hasClassMethod(const Pass &pass) {
    for (const MethodFacts &method : pass.methods)
        if (method.carries(MethodFacts::classModifier)) return true;
    return false;
}

// The comment that opens each pass, before its include guard: who writes
// the redispatch and apply stubs.
void writeStubDefaultComment(HeaderWriter &out, const Pass &pass) {
    if (pass.settings.oidlSource)
        out.comment("-- By default, for classes declared using OIDL,\n"
                    "-- this emitter defines redispatch/apply stubs.\n"
                    "-- To override this default, use \"noapstubs\", and/or \"nordstubs\".\n");
    else
        out.comment("-- By default, for classes declared using IDL,\n"
                    "-- this emitter doesn't define redispatch/apply stubs.\n"
                    "-- Instead, it requests that the VEK kernel produce them.\n"
                    "-- To override this default, use the \"notc\" modifier.");
}

}  // namespace

void computePassSettings(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    EmitterSettings &settings = pass.settings;

    settings.oidlSource = vektgetgatt("csc") != 0;
    settings.ppcTarget = vektgetgatt("ppc") != 0;
    settings.noVaDefault = vektgetgatt("novadefault") != 0;
    settings.noTypeCodes = vektgetgatt("notc") != 0;
    settings.classInitRoutine = identifierModifierValue(pass, cls, "classinit", 0);
    settings.noDescriptors = settings.oidlSource && vektgetgatt("nodesc") != 0;

    pass.currentClassName = cls->name;

    settings.shadowValue = modifier(cls, "shadow");
    settings.linkageKeyword = "VEKLINK";

    if (settings.oidlSource) {
        settings.noApplyStubs = vektgetgatt("noapstubs") != 0;
        settings.noRedispatchStubs = vektgetgatt("nordstubs") != 0;
    } else {
        bool kernelStubs = !settings.noTypeCodes && vektgetgatt("vekboot") == 0;
        settings.noApplyStubs = kernelStubs;
        settings.noRedispatchStubs = kernelStubs;
    }
    // Written before the lists are fetched: a host sees the comment before
    // anything the lists make it report.
    writeStubDefaultComment(out, pass);

    pass.reintroduced = vektGetReintroducedMethods(cls);
    readMethods(pass);

    pass.guardKind = pass.isMetaclassPass() ? "mxih" : "xih";
    const char *externalPrefix =
        identifierModifierValue(pass, cls, "externalprefix", 0, IdentifierUse::prefix);
    // The compiler's prefix comes from the class's "functionprefix".
    if (vektclassPrefix != nullptr && !isIdentifierPrefix(vektclassPrefix))
        reportBadIdentifier(pass, cls, "functionprefix", vektclassPrefix, 0, IdentifierUse::prefix);
    const char *compilerPrefix = compilerClassPrefix();
    pass.externalPrefix = externalPrefix != nullptr ? externalPrefix : compilerPrefix;
    // The class prefix is written only into the names of "class" methods.
    pass.classPrefixValue = identifierModifierValue(pass, cls, "classprefix", 0,
                                                    IdentifierUse::prefix, hasClassMethod(pass));
    pass.scopeIsExtern = externalPrefix != nullptr || compilerPrefix[0] != '\0';

    // Instance data of this pass: data items of the pass that are not
    // "staticdata".
    for (Entry *data = cls->dataList; data != nullptr; data = data->next) {
        constexpr const char *dataModifiers[] = {"class", "staticdata"};
        uint32_t carried = emitter_support::carriedModifiers(data, dataModifiers, 2);
        DataFacts facts{data, data->name, data->declaration,
                        ((carried & 1u) != 0) == pass.isMetaclassPass(), (carried & 2u) != 0};
        pass.data.push_back(facts);
        if (facts.ofPass && !facts.staticData) pass.hasInstanceData = true;
    }

    // Built for the pass that follows, whose "class" selection every writer
    // of that pass makes too, although the compiler switches passes later.
    pass.initializerTable = buildInitializerTable(pass);
    pass.directInit = directInitList(pass);
}

// The header of one pass, section by section.
void writePass(HeaderWriter &out, Pass &pass) {
    writeGuardIncludesAndScope(out, pass);
    writeInstanceData(out, pass);
    writeImplementationSupport(out, pass);
    writeClassDataStructures(out, pass);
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
void runPass(HeaderWriter &out, EmitCall &call, Entry *cls, Stab *table, int number,
             bool needsMetaPass) {
    Pass pass(cls, number, &call);
    computePassSettings(out, pass);
    vektinitialiseMeta(cls, table, number, needsMetaPass);
    writePass(out, pass);
}

}  // namespace

}  // namespace derovod

using namespace derovod;

extern "C" __attribute__((visibility("default"))) FILE *emit(const char *file, Entry *entry,
                                                             Stab *table) {
    return emitter_support::runEmit(file, entry, "xih", [&](FILE *stream, bool needsMetaPass) {
        // Type codes exist before the class pass's setup copies the
        // reintroduced methods, so the copies carry them too.
        if (vektgetgatt("csc") == 0 && vektgetgatt("notc") == 0) vektcreateTypeCodes(table);
        {
            HeaderWriter out(stream);
            EmitCall call;
            runPass(out, call, entry, table, 0, needsMetaPass);
            if (needsMetaPass) runPass(out, call, entry, table, 1, needsMetaPass);
        }
        vektuninitialiseMeta(entry);
    });
}
