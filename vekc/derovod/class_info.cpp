// Class identities, the parent, direct-init and initializer identifiers,
// the non-internal data, procedure and select-inherited methods tables,
// and the static class information that gathers every table of the pass.
#include <cstring>
#include <vector>

#include "derovod/emitter.h"

namespace derovod {

namespace {

struct ListedParent {
    const char *name;  // the name the compiler lists the parent under
    Entry *reference;
};

// The parents in declaration order; a parent the compiler leaves out (a
// repeated one) is neither listed nor counted.
std::vector<ListedParent> listedParents(Entry *cls) {
    std::vector<ListedParent> parents;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        const char *name = vektgetNonRepeatedParent(cell->entry, static_cast<int>(parents.size()));
        if (name != nullptr) parents.push_back({name, cell->entry});
    }
    return parents;
}

// The direct-init list's faults, once per emit call: given without a
// value, or a name that is no ancestor of the class (the run time would
// look for an identifier the header cannot give it).
void reportDirectInitList(const Pass &pass) {
    const DirectInitList &directInit = pass.directInit;
    if (directInit.givenWithoutValue) reportMissingValue(pass, "directinitclasses", 0);
    if (directInit.fromParents || !pass.firstReport(pass.cls, "directinitclasses")) return;
    for (const DirectInitClass &listed : directInit.classes)
        if (listed.ancestor == nullptr)
            vektmrierror(classSourceFile(pass.cls), 0, diag::direct_init_not_ancestor,
                         pass.cls->name, listed.name.c_str(), static_cast<char *>(nullptr));
}

void writeClassIds(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    bool oidl = pass.settings.oidlSource;
    std::string className = oidl ? cls->name : scopedName(pass.buffers, cls);
    out.write("\n/*\n *  class Ids\n */\n");
    out.write("static char * vekCN_%s = \"%s\";\n", cls->name, className.c_str());
    if (Entry *metaclass = cls->metaclass) {
        std::string metaclassName = oidl ? metaclass->name : scopedName(pass.buffers, metaclass);
        out.write("static char * vekEMC_%s = \"%s\";\n", cls->name, metaclassName.c_str());
    }
}

// A class that lists no parent (other than the root class itself) has the
// root class as its implicit parent: the one name its parent array holds.
bool hasImplicitParent(const Entry *cls, size_t listedParents) {
    return listedParents == 0 && !isRootClass(cls);
}

void writeParentNames(HeaderWriter &out, Pass &pass, const std::vector<ListedParent> &parents) {
    Entry *cls = pass.cls;
    if (hasImplicitParent(cls, parents.size())) {
        out.write("static char * vekPCN_%s_VEKObject = \"VEKObject\";\n", cls->name);
        return;
    }
    for (const ListedParent &parent : parents) {
        std::string text =
            pass.settings.oidlSource ? parent.name : scopedName(pass.buffers, parent.reference);
        out.write("static char * vekPCN_%s_%s = \"%s\";\n", cls->name, parent.name, text.c_str());
    }
}

// The class information names the listed classes only: without a list
// the run time takes the parents itself.
void writeDirectInitNames(HeaderWriter &out, Pass &pass) {
    if (pass.directInit.fromParents) return;
    pass.directInit.forEachAncestor([&](int, Entry *ancestor) {
        std::string scoped = scopedName(pass.buffers, ancestor);
        out.write("static char * vekDICN_%s_%s = \"%s\";\n", pass.cls->name, ancestor->name,
                  scoped.c_str());
    });
}

void writeParentIds(HeaderWriter &out, Pass &pass, const std::vector<ListedParent> &parents) {
    const char *className = pass.cls->name;
    if (hasImplicitParent(pass.cls, parents.size())) {
        out.write("static vekId vekPC%s[] = {    &vekPCN_%s_VEKObject };\n\n", className,
                  className);
        return;
    }
    out.write("static vekId vekPC%s[] = {\n", className);
    for (const ListedParent &parent : parents)
        out.write("    &vekPCN_%s_%s,\n", className, parent.name);
    out.write("};\n\n");
}

// The names listed, also those that are no ancestor; none without a list.
int listedDirectInitCount(const Pass &pass) {
    return pass.directInit.fromParents ? 0 : pass.directInit.count();
}

void writeDirectInitIds(HeaderWriter &out, Pass &pass) {
    if (listedDirectInitCount(pass) == 0) return;
    out.write("static vekId vekDIC%s[] = {\n", pass.cls->name);
    pass.directInit.forEachAncestor([&](int, Entry *ancestor) {
        out.write("    &vekDICN_%s_%s,\n", pass.cls->name, ancestor->name);
    });
    out.write("};\n\n");
}

void writeInitializerIds(HeaderWriter &out, Pass &pass) {
    const EntryList &initializers = pass.initializerTable;
    if (initializers.count == 0) return;
    out.write("static vekId vekINIT%s[] = {\n", pass.cls->name);
    for (uint32_t i = 0; i < initializers.count; ++i) {
        Entry *method = initializers.items[i];
        // Each row names the identifier the method's own section wrote: an
        // override (of a shadow class) has the class-qualified one, a name
        // lookup method only its vekId_ alias of the name-lookup identifier.
        if (isOverride(method)) {
            Entry *inherited = overriddenDeclaration(pass, method);
            if (inherited != nullptr && carries(inherited, "namelookup"))
                out.write("    vekId_%s%s,\n", pass.cls->name, method->name);
            else
                out.write("    &vekMN_%s%s,\n", pass.cls->name, method->name);
        } else if (carries(method, "namelookup")) {
            out.write("    vekId_%s,\n", method->name);
        } else {
            out.write("    &vekMN_%s,\n", method->name);
        }
    }
    out.write("};\n\n");
}

// OIDL classes register their public and private data with the run time.
void writeNonInternalData(HeaderWriter &out, Pass &pass) {
    if (!pass.settings.oidlSource) return;
    const char *className = pass.cls->name;
    for (const DataFacts &facts : pass.data) {
        if (!facts.ofPass) continue;
        Entry *data = facts.entry;
        if (!emitter_support::isNonInternalData(data)) continue;
        startSeparatedRow(out, pass.nonInternalDataCount,
                          "static %sData %s_vekInstData;\n"
                          "static vekNonInternalData_t %sNID[] = {\n",
                          className, className, className);
        out.write("    (vekDToken *) &%sClassData.%s,\n", className, data->name);
        out.write("    (char *)&%s_vekInstData.%s", className, data->name);
    }
    if (pass.nonInternalDataCount != 0) out.write("};\n\n");
}

void writeProcedureRow(HeaderWriter &out, Pass &pass, const MethodFacts &method) {
    const char *className = pass.cls->name;
    startSeparatedRow(out, pass.procMethodCount, "static vekProcMethods_t %sPM[] = {\n", className);
    out.write("    (vekMethodProc **)&%sClassData.%s,\n", className, method.name);
    out.write("    (vekMethodProc *) %s%s", procedurePrefix(method, pass), method.name);
}

// The class's own procedures of the pass, then the reintroduced ones of
// the pass: only the pass's class data has a slot for a procedure.
void writeProcedureMethods(HeaderWriter &out, Pass &pass) {
    for (const MethodFacts &method : pass.methods)
        if ((method.newKind || method.reintroduced) && method.ofPass &&
            method.carries(MethodFacts::procedure))
            writeProcedureRow(out, pass, method);
    if (pass.procMethodCount != 0) out.write("};\n\n");
}

// The 1-based position, among all the parent cells, of the first parent of
// the selected name; 0 when no parent has it.
int selectedParentNumber(Entry *cls, const char *selected) {
    int position = 0;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        ++position;
        Entry *parentClass = parentClassOf(cell->entry);
        if (parentClass != nullptr && std::strcmp(parentClass->name, selected) == 0)
            return position;
    }
    return 0;
}

void writeSelectInherited(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    forEachOwnMethod(pass, [&](const MethodFacts &facts) {
        if (!facts.isOverride || !facts.carries(MethodFacts::select) || !facts.ofPass) return;
        Entry *method = facts.entry;
        const char *selected = modifier(method, "select");
        startSeparatedRow(out, pass.selectInheritedCount,
                          "static vekInheritedMethod_t %sSO[] = {\n", cls->name);
        out.write("    /* override method */ (vekId*)&vekId_%s%s,\n", cls->name, method->name);
        out.write("    /* using parent #  */ %d,\n", selectedParentNumber(cls, selected));
        // A record from another compiler may leave the introducer out; the
        // overridden method's own introducer stands in.
        Entry *introducer = method->introducedBy;
        if (introducer == nullptr && method->overriddenMethod != nullptr)
            introducer = method->overriddenMethod->introducedBy;
        out.write("    /* method token    */ (vekMToken*)&%sClassData.%s\n",
                  introducer != nullptr ? introducer->name : cls->name, method->name);
    });
    if (pass.selectInheritedCount != 0) out.write("};\n\n");
}

void writeStaticClassInfo(HeaderWriter &out, Pass &pass, size_t listedParents) {
    Entry *cls = pass.cls;
    const char *c = cls->name;
    int parentCount = listedParents != 0 ? static_cast<int>(listedParents)
                      : isRootClass(cls) ? 0
                                         : 1;

    out.write("static vekStaticClassInfo %sSCI = {\n", c);
    out.write("    4, %d, %d, %d, %d, %d, /* layout version 4 */ \n", pass.staticMethodCount,
              pass.overrideMethodCount, pass.nonInternalDataCount, pass.procMethodCount,
              pass.varargsFuncCount);
    out.write("    %s_MajorVersion, %s_MinorVersion,\n", c, c);
    out.writeOr(pass.hasInstanceData, "    0", "    sizeof(%sData)", c);
    out.write(", %s_MaxNoMethods, %d,\n", c, parentCount);
    out.write("    &vekCN_%s,\n", c);
    out.writeOr(cls->metaclass != nullptr, "    (vekId) NULL, 1,\n", "    &vekEMC_%s, 0,\n", c);
    out.writeOr(parentCount != 0, "    (vekId *) NULL,\n", "    vekPC%s,\n", c);
    out.write("    (vekClassDataStructure *) &%sClassData,\n", c);
    out.write("    (vekCClassDataStructure *) &%sCClassData,\n", c);

    out.write("    ");
    out.writeOr(pass.staticMethodCount != 0, "(vekStaticMethod_t *) NULL,", "%sSM,", c);
    out.write(" ");
    out.writeOr(pass.overrideMethodCount != 0, "(vekOverrideMethod_t *) NULL,\n", "%sOM,\n", c);
    out.write("    ");
    out.writeOr(pass.nonInternalDataCount != 0,
                "(char *) NULL,\n    (vekNonInternalData_t *) NULL,\n",
                "(char *) &%s_vekInstData,\n    %sNID, ", c, c);
    out.write("   ");
    out.writeOr(pass.procMethodCount != 0, "(vekProcMethods_t *) NULL,\n", "%sPM,\n", c);
    out.write("    ");
    out.write("(vekVarargsFuncs_t *) NULL,\n");
    out.write("    ");
    const char *classInit = pass.settings.classInitRoutine;
    out.writeOr(classInit != nullptr, "(vekTP_vekClassInitFunc *) NULL,\n",
                "(vekTP_vekClassInitFunc *) %s%s,\n", pass.externalPrefix.c_str(), classInit);

    const char *align = writtenModifierValue(pass, "align", 0);
    if (align != nullptr)
        out.write("    %s, /* explicit IDL align modifier */\n", align);
    else if (pass.settings.oidlSource || pass.settings.noTypeCodes)
        out.write("    0, /* default alignment */\n");
    else
        out.write("    %d, /* type code alignment */\n",
                  static_cast<int16_t>(vekttcAlignment(cls->classTypeCode, 0)));

    int directInitCount = listedDirectInitCount(pass);
    out.writeOr(directInitCount != 0,
                "    -1, /* use parents as DirectInitClasses */\n"
                "    0, /* no explicit DirectInitClasses */\n",
                "    %d, /* numDirectInitClasses */\n"
                "    vekDIC%s, /* directinitclasses */\n",
                directInitCount, c);

    out.write("    %d, /* number of general methods */\n", pass.generalMethodCount);
    out.writeOr(pass.generalMethodCount != 0, "    (vekMethods_t *) NULL,\n", "    vekGM_%s,\n", c);
    out.write("    0, /* no public data offset */\n");
    out.write("    0, /* no sci development level check */\n");
    out.write("    %d, /* number of SelectInheritedMethods */\n", pass.selectInheritedCount);
    out.writeOr(pass.selectInheritedCount != 0, "    0, /* no SelectInheritedMethods */\n",
                "    %sSO,\n", c);
    out.write("    %d, /* number of classdata entries */\n", pass.classDataEntryCount);
    out.write("    0, /* no list provided currently */\n");
    out.write("    %d, /* number of migrated methods */\n", pass.migratedMethodCount);
    out.writeOr(pass.migratedMethodCount != 0, "    0, /* no migrated method implementations */\n",
                "    %sMM,\n", c);
    int initializerCount = static_cast<int>(pass.initializerTable.count);
    out.write("    %d, /* number of initializers */\n", initializerCount);
    out.writeOr(initializerCount != 0, "    0, /* no initializers */\n",
                "    vekINIT%s, /* initializers */\n", c);
    out.write("    0, /* not DTV a class */\n");
    out.write("    0, /* no dynamically computed info */\n");
    out.write("};\n\n");
}

}  // namespace

void writeClassInfo(HeaderWriter &out, Pass &pass) {
    writeClassIds(out, pass);
    std::vector<ListedParent> parents = listedParents(pass.cls);
    writeParentNames(out, pass, parents);
    reportDirectInitList(pass);
    writeDirectInitNames(out, pass);
    out.write("\n");
    writeParentIds(out, pass, parents);
    writeDirectInitIds(out, pass);
    writeInitializerIds(out, pass);
    writeNonInternalData(out, pass);
    writeProcedureMethods(out, pass);
    writeSelectInherited(out, pass);
    writeStaticClassInfo(out, pass, parents.size());
}

}  // namespace derovod
