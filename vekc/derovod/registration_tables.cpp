// The heading of the class object's routines and structures, then the
// method registration tables: static, override, general and migrated
// methods, and the count of the class-data entries.
#include <cstring>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// The redispatch and apply stubs that end a static or nonstatic row. In the
// kernel's default the row asks the kernel for both, handing it the
// method's stub record unless the method's default stubs serve.
void writeStubTail(HeaderWriter &out, const Pass &pass, const MethodFacts &method) {
    if (pass.settings.oidlSource || pass.settings.noTypeCodes) {
        if (pass.settings.noRedispatchStubs)
            out.write("         (vekMethodProc *) NULL,\n");
        else
            out.write("         (vekMethodProc *) vekRD_%s%s,\n", compilerClassPrefix(),
                      method.name);
        std::string applyStub = applyStubName(method.entry, pass);
        out.write("         (vekMethodProc *) %s    },\n", applyStub.c_str());
        return;
    }
    const char *classPrefix = compilerClassPrefix();
    out.write("         (vekMethodProc *)((void*)-1),\n"
              "#ifdef %s%s_vekApRdDefault\n"
              "         0},\n"
              "#else\n"
              "         (vekMethodProc *) ((void*) &%s%sStubs) },\n"
              "#endif\n",
              classPrefix, method.name, classPrefix, method.name);
}

// The members a static and a nonstatic row share after their opening.
void writeMethodRowBody(HeaderWriter &out, const Pass &pass, const MethodFacts &method) {
    const char *name = method.name;
    if (pass.settings.noDescriptors)
        out.write("         &vekId_%s,\n"
                  "         (vekId *) NULL,\n",
                  name);
    else
        out.write("         &vekId_%s,\n"
                  "         &vekDI_%s,\n",
                  name, name);
    out.write("         (vekMethodProc *) %s%s,\n", procedurePrefix(method, pass), name);
    writeStubTail(out, pass, method);
}

void writeStaticMethods(HeaderWriter &out, Pass &pass) {
    const char *className = pass.cls->name;
    forEachNewMethod(pass, [&](const MethodFacts &method) {
        if (method.carries(MethodFacts::procedure) || method.isNonstatic()) return;
        if (pass.staticMethodCount == 0) {
            out.comment("Declare the Static Methods table.");
            out.write("static vekStaticMethod_t %sSM[] = {\n", className);
        }
        out.write("    {    &%sClassData.%s,\n", className, method.name);
        writeMethodRowBody(out, pass, method);
        ++pass.staticMethodCount;
    });
    if (pass.staticMethodCount != 0) out.write("};\n\n");
}

// Overrides that name the parent to inherit from ("select") are registered
// with the select-inherited methods instead.
void writeOverrideMethods(HeaderWriter &out, Pass &pass) {
    const char *className = pass.cls->name;
    forEachOwnMethod(pass, [&](const MethodFacts &method) {
        if (!method.isOverride || !method.ofPass || method.carries(MethodFacts::select)) return;
        if (pass.overrideMethodCount == 0) {
            out.comment("Declare the Override Methods table.");
            out.write("static vekOverrideMethod_t %sOM[] = {\n", className);
        }
        out.write("    {    &vekId_%s%s,\n", className, method.name);
        out.write("         (vekMethodProc *) %s%s  },\n", procedurePrefix(method, pass),
                  method.name);
        ++pass.overrideMethodCount;
    });
    if (pass.overrideMethodCount != 0) out.write("};\n\n");
}

void openGeneralTable(HeaderWriter &out, Pass &pass) {
    if (pass.generalMethodCount != 0) return;
    out.comment("Declare the General Method Registration Table.");
    out.write("static vekMethods_t vekGM_%s[] = {\n", pass.cls->name);
}

// The allocation and deallocation procedures and the nonstatic methods go
// into the general table; its first row decides the comment that opens it.
void writeGeneralMethods(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    const char *allocate = identifierModifierValue(pass, cls, "vekallocate", 0);
    const char *deallocate = identifierModifierValue(pass, cls, "vekdeallocate", 0);

    if (allocate != nullptr)
        out.write("VEKEXTERN string VEKLINK %s(VEKClass *cls, long size);\n", allocate);
    if (deallocate != nullptr)
        out.write("VEKEXTERN void VEKLINK %s(VEKClass *cls, string obj);\n", deallocate);
    if (allocate != nullptr) {
        openGeneralTable(out, pass);
        out.write("    {    7, 0, 0, 0, (vekMethodProc*) %s },\n", allocate);
        ++pass.generalMethodCount;
    }
    if (deallocate != nullptr) {
        openGeneralTable(out, pass);
        out.write("    {    8, 0, 0, 0, (vekMethodProc*) %s },\n", deallocate);
        ++pass.generalMethodCount;
    }

    // A procedure is registered in the procedure table (class information),
    // whose row fills the same class-data slot; the header declares no
    // identifiers or stubs for it that a general row could name.
    forEachNewMethod(pass, [&](const MethodFacts &method) {
        if (!method.isNonstatic() || method.carries(MethodFacts::procedure)) return;
        if (pass.generalMethodCount == 0) {
            out.comment("Declare the NonStatic Methods table.");
            out.write("static vekMethods_t vekGM_%s[] = {\n", cls->name);
        }
        out.write("    {    2, &%sClassData.%s,\n", cls->name, method.name);
        writeMethodRowBody(out, pass, method);
        ++pass.generalMethodCount;
    });
    if (pass.generalMethodCount != 0) out.write("};\n\n");
}

bool isEndCell(const OrderCell *cell) {
    return cell == nullptr || (cell->name == nullptr && cell->entry == nullptr);
}

// Every release-order entry has a class-data entry.
void countClassDataEntries(Pass &pass) {
    for (const OrderCell *cell = pass.cls->releaseOrder; !isEndCell(cell); cell = cell->next)
        ++pass.classDataEntryCount;
}

// Inherited methods whose implementation the class takes from another
// class: a class modifier named after the method holds "migrate=<class>".
void writeMigratedMethods(HeaderWriter &out, Pass &pass) {
    const char *className = pass.cls->name;
    emitter_support::MigrationSources sources(pass.cls);
    if (sources.none()) return;
    for (Entry *method : ancestorMethods(pass).entries()) {
        const char *sourceClass = sources.of(method);
        if (sourceClass == nullptr) continue;
        startSeparatedRow(out, pass.migratedMethodCount, "static vekMigratedMethod_t %sMM[] = {\n",
                          className);
        out.write("    /*  find  */ (vekToken*)&(%sClassData.%s),\n", className, method->name);
        out.write("    /*   in   */ (vekToken*)&(%sClassData.%s)", sourceClass, method->name);
    }
    if (pass.migratedMethodCount != 0) out.write("};\n\n");
}

}  // namespace

void writeRegistrationTables(HeaderWriter &out, Pass &pass) {
    out.comment("-- Routines and Structures to create the class object");
    out.write("\n");
    writeStaticMethods(out, pass);
    writeOverrideMethods(out, pass);
    writeGeneralMethods(out, pass);
    countClassDataEntries(pass);
    writeMigratedMethods(out, pass);
}

}  // namespace derovod
