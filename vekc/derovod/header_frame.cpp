// The frame of every pass: the include guard, includes and pass-through
// text, scope macro, instance data, the primary implementation section, the
// method macros and the class-data structures; and the two closing lines.
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "derovod/emitter.h"
#include "emitter_support/host_extensions.h"

namespace derovod {

namespace {

// Copies the guard name into a string, so the caller does not depend on the buffer that goes out
// of scope here. A null result becomes an empty name. The same kind gives the opening and the
// closing of a guard the same text.
std::string includeGuard(Pass &pass, const char *kind) {
    ServiceBuffer buffer(pass.buffers);
    Entry *cls = pass.cls;
    const char *guard = vektincludeOnce(cls, kind, buffer);
    return guard != nullptr ? guard : "";
}

// The lower-case file stem as it stands in a preprocessor name: any
// character that cannot be part of an identifier becomes "_".
std::string moduleSelector(Pass &pass) {
    // Only the copy in `selector` is edited. A stem "my-file.2" gives "my_file_2". A leading digit
    // may stay, because the result is only used behind the prefix "VEK_Module_".
    ServiceBuffer buffer(pass.buffers);
    const char *lower = vektdbcslowercase(vektfileStem, buffer);
    std::string selector = lower != nullptr ? lower : "";
    for (char &c : selector) {
        // isalnum is undefined for negative values, which a plain char can hold. Bytes from 0x80
        // up are replaced without asking it, so a multi-byte character becomes one "_" per byte.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (!std::isalnum(byte) && c != '_')) c = '_';
    }
    return selector;
}

// The first data item of each name, for laying out the data-name chains.
std::unordered_map<std::string_view, const DataFacts *> dataByName(const Pass &pass) {
    std::unordered_map<std::string_view, const DataFacts *> index;
    index.reserve(pass.data.size());
    // emplace leaves an existing key alone, which is what keeps the first item of a repeated name.
    // Keys and values point into the pass's data, so the index must not outlive it and `pass.data`
    // must not change while it is in use.
    for (const DataFacts &data : pass.data)
        if (data.name != nullptr) index.emplace(data.name, &data);
    return index;
}

void writeMember(HeaderWriter &out, const DataFacts &data) {
    out.write("\t%s;\n", data.declaration);
}

// Member order comes from the chain, not from `pass.data`. A cell without a name, a name the index
// lacks and an item of another pass are passed over without a message.
void writeDataGroup(HeaderWriter &out,
                    const std::unordered_map<std::string_view, const DataFacts *> &data,
                    OrderCell *chain) {
    for (OrderCell *cell = chain; cell != nullptr; cell = cell->next) {
        if (cell->name == nullptr) continue;
        auto found = data.find(cell->name);
        if (found != data.end() && found->second->ofPass) writeMember(out, *found->second);
    }
}

// The related class also selects the implementation section. A record
// whose related class has no usable name (another compiler's) selects by
// the class alone.
const char *relatedClassName(const Pass &pass) {
    const RelatedClassRecord *related = pass.cls->relatedClass;
    if (related == nullptr) return nullptr;
    // The name only starts a macro name ("<name>_Class_Source"), so even a
    // keyword serves.
    if (related->name != nullptr && related->name[0] != '\0' && isIdentifierPrefix(related->name))
        return related->name;
    // firstReport decides whether the diagnostic is raised. Null goes back in either case, and
    // writeImplementationSupport then writes its condition without a related class.
    if (pass.firstReport(pass.cls, "relatedclass"))
        vektmriinternal(classSourceFile(pass.cls), 0, diag::related_class_without_name,
                        pass.cls->name, static_cast<char *>(nullptr));
    return nullptr;
}

// For a method "setName" this gives `_setName`, expanding to `vekSelf->setName`, so a procedure
// that uses the macro needs a `vekSelf` in scope.
void writeMethodMacro(HeaderWriter &out, const char *methodName) {
    out.write("  #define _%s vekSelf->%s\n", methodName, methodName);
}
void writeMethodMacro(HeaderWriter &out, const Entry *method) {
    writeMethodMacro(out, method->name);
}

// A chain's classes inherit ever more methods: where the host lists their
// names by pass, a class reads none of their entries.
void writeInheritedMethodMacros(HeaderWriter &out, const Pass &pass) {
    // A list from the host replaces the walk below completely, even when it is empty. Its names
    // are written unfiltered, so it must already be limited to the pass that belongsToPass would
    // select.
    if (auto names = emitter_support::hostInheritedMethodNames(pass.cls, pass.isMetaclassPass())) {
        for (const char *name : *names) writeMethodMacro(out, name);
        return;
    }
    for (EntryCell *cell = pass.cls->inheritedMethods; cell != nullptr; cell = cell->next)
        if (cell->entry != nullptr && belongsToPass(cell->entry, pass))
            writeMethodMacro(out, cell->entry);
}

bool isClassObjectMethod(const MethodFacts &method) {
    if (vektvekcls == nullptr) return false;
    // Matching by name as well as by entry also catches a method that the class declares itself
    // under a name from the class-object class.
    for (Entry *own = vektvekcls->methodList; own != nullptr; own = own->next)
        if (own == method.entry || std::strcmp(own->name, method.name) == 0) return true;
    return false;
}

void writeMethodMacros(HeaderWriter &out, const Pass &pass) {
    out.comment("-- Method Macros for use in Method Procedures");
    // This condition is tested when the generated header is compiled: the macros exist only for a
    // source that defines METHOD_MACROS before including it.
    out.write("#ifdef METHOD_MACROS\n");
    writeInheritedMethodMacros(out, pass);
    if (pass.isMetaclassPass()) {
        // The metaclass's procedures also reach the class-object class's methods.
        if (vektvekcls != nullptr)
            for (Entry *method = vektvekcls->methodList; method != nullptr; method = method->next)
                if (isNewMethod(method)) writeMethodMacro(out, method);
        // Methods of the class-object class are left out, so that a name written by the loop above
        // is not defined a second time.
        forEachOwnMethod(pass, [&](const MethodFacts &method) {
            if (method.ofPass && !isClassObjectMethod(method)) writeMethodMacro(out, method.name);
        });
    } else {
        // Every reintroduced method gets its macro, whatever its pass.
        for (const MethodFacts &method : pass.methods)
            if (method.ofPass || method.reintroduced) writeMethodMacro(out, method.name);
    }
    out.write("#endif\n\n");
}

}  // namespace

void writeGuardIncludesAndScope(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    bool classPass = !pass.isMetaclassPass();

    // Opens the guard that writeClosingLines ends. Both take the name from `pass.guardKind`, which
    // must therefore stay the same in between.
    out.write("\n#ifndef %s\n", includeGuard(pass, pass.guardKind).c_str());
    out.write("#define %s\n\n", includeGuard(pass, pass.guardKind).c_str());

    if (classPass) {
        out.write("#include <vekcls.xh>\n");
        out.write("#include <vekcm.xh>\n");
        // passthru writes as a side effect and reports whether it did. The "C.ih" text is a
        // fallback, tried only when "C.xih" gave nothing and the passih modifier is set.
        if (!out.passthru(cls, "C.xih", "!after") && vektgetgatt("passih") != 0)
            out.passthru(cls, "C.ih", "!after");
        // Tests the guard of the class's "xh" header, so that header is not opened again if it has
        // already been included.
        out.write("\n#ifndef %s\n", includeGuard(pass, "xh").c_str());
        bool privateHeader =
            pass.settings.oidlSource && vektprivateMethodsCount(cls, vektmeta) != 0;
        out.write("#include <%s%s>\n", vektfileStem, privateHeader ? ".xph" : ".xh");
        out.write("#endif\n");
    }

    out.comment("Set the scope of methods functions");
    // A source that defines VEK_Scope before the include keeps its own definition.
    out.write("#ifndef VEK_Scope\n");
    if (pass.scopeIsExtern)
        out.write("#define VEK_Scope extern \"C\"\n");
    else
        out.write("#define VEK_Scope static\n");
    out.write("#endif\n");

    if (classPass) {
        if (!out.passthru(cls, "C.xih", "after") && vektgetgatt("passih") != 0)
            out.passthru(cls, "C.ih", "after");
    }

    // Adds the reintroduced methods to the new ones: 5 new and 2 reintroduced give 7.
    out.write("\n#define %s_MaxNoMethods %d\n", cls->name,
              vektnewMethodsCount(cls, vektmeta, 1) + static_cast<int>(pass.reintroduced.count));

    if (const char *routine = pass.settings.classInitRoutine) {
        out.comment("Custom Class initialize routine: %s", routine);
        out.write("\nVEKEXTERN void %s %s%s(VEKClass *cls);\n", pass.settings.linkageKeyword,
                  pass.externalPrefix.c_str(), routine);
    }
}

void writeInstanceData(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    out.comment("-- Instance Data");
    if (!pass.hasInstanceData) {
        // With `void` behind the name, `<class>Data *` is still a valid pointer type. The early
        // return leaves out the struct, the GetData macro and the access macros together.
        out.write("typedef void %sData;\n", cls->name);
        out.comment("This class introduces no instance data, so no GetData macro is provided\n");
        return;
    }

    out.write("typedef struct {\n");
    // Without a release order, or with OIDL source, members follow the order of `pass.data`, and
    // static data stays out of the struct.
    if (pass.settings.oidlSource || cls->releaseOrder == nullptr) {
        for (const DataFacts &data : pass.data)
            if (data.ofPass && !data.staticData) writeMember(out, data);
    } else {
        // The release order fixes the layout: the three data-name chains.
        OrderCell *first = cls->releaseOrder;
        // The chains hold names only, so one index serves the lookups of all three groups.
        // Swapping the calls below would change member offsets.
        auto data = dataByName(pass);
        writeDataGroup(out, data, first->firstDataGroup);
        writeDataGroup(out, data, first->secondDataGroup);
        writeDataGroup(out, data, first->thirdDataGroup);
    }
    out.write("} %sData;\n", cls->name);

    out.comment("-- Getdata Macro");
    // Either modifier selects a macro that passes the token to VEK_DataResolve. Otherwise the
    // token itself is cast to a function pointer and called with the object.
    if (vektgetgatt("nothunks") != 0 || vektgetgatt("vekboot") != 0) {
        out.comment("-- This emitter normally treats Data Tokens as Thunks,\n"
                    "-- but the vc modifier \"nothunks\" was used, so vekDataResolve will be "
                    "called.\n");
        out.write("#define %sGetData(vekSelf) \\\n", cls->name);
        out.write("    ((%sData *) \\\n", cls->name);
        out.write("        VEK_DataResolve(((VEKObject *)((void *)vekSelf)), "
                  "%sCClassData.instanceDataToken))\n",
                  cls->name);
    } else {
        out.comment("-- This emitter treats Data Tokens as Thunks by default.\n"
                    "-- Use the vc modifier \"nothunks\" to override this default.");
        const char *linkage = pass.settings.linkageKeyword;
        // The two typedefs differ only in whether the linkage keyword stands after or before the
        // "*".
        if (vektgetgatt("pbl") != 0)
            out.write("typedef %sData* (* %s vekTD_%s_DataThunk)(void*);\n", cls->name, linkage,
                      cls->name);
        else
            out.write("typedef %sData* (%s * vekTD_%s_DataThunk)(void*);\n", cls->name, linkage,
                      cls->name);
        out.write("#define %sGetData(vekSelf) \\\n", cls->name);
        out.write("   (((vekTD_%s_DataThunk)(%sCClassData.instanceDataToken))(vekSelf))\n",
                  cls->name, cls->name);
    }

    out.comment("-- Instance Data Access Macros for use in Method Procedures");
    // These macros go through `vekThis`, which the procedure must have set first, as the Begin
    // macros for initializers and destructor do when the class has instance data.
    out.write("#ifdef VARIABLE_MACROS\n");
    for (const DataFacts &data : pass.data)
        if (data.ofPass) out.write("  #define _%s (vekThis->%s)\n", data.name, data.name);
    out.write("#endif\n\n");
}

// Opens an #if that stays open when the function returns; writeClosingLines writes its #endif.
// Sections written in between must balance their own conditionals.
void writeImplementationSupport(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    out.comment("-- Primary Implementation File Support");
    std::string selector = moduleSelector(pass);
    if (const char *related = relatedClassName(pass))
        out.write("#if (defined(%s_Class_Source) || defined(%s_Class_Source) || "
                  "defined(VEK_Module_%s_Source))\n",
                  related, cls->name, selector.c_str());
    else
        out.write("#if (defined(%s_Class_Source) || defined(VEK_Module_%s_Source))\n", cls->name,
                  selector.c_str());

    out.comment("Trace/Debug macro");
    // The #ifndef lets a source supply its own debug macro before the include.
    out.write("#ifndef %sMethodDebug\n", cls->name);
    out.write("   #define %sMethodDebug(c,m) VEKMethodDebug(c,m)\n", cls->name);
    out.write("#endif\n");

    // Defining the metaclass's name as well makes later conditions that test it true, so its
    // implementation section is selected along with the class's.
    if (cls->metaclass != nullptr) {
        out.write("#ifndef %s_Class_Source\n", cls->metaclass->name);
        out.write("#define %s_Class_Source\n", cls->metaclass->name);
        out.write("#endif\n");
    }

    writeMethodMacros(out, pass);
}

void writeClassDataStructures(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    out.comment("-- The %s ClassData Structure", cls->name);
    out.write("VEKEXTERN struct %sClassDataStructure VEKDLINK %sClassData = {(%s *) NULL};\n",
              cls->name, cls->name, metaclassNameOf(cls));
    // The GetData macro and the initializer macros read `instanceDataToken` and `parentMtab` from
    // this second structure. Macros expand only where they are used, so their definitions may come
    // before it.
    out.comment("-- The auxiliary %s ClassData structure", cls->name);
    out.write("VEKEXTERN struct %sCClassDataStructure VEKDLINK %sCClassData = "
              "{(vekMethodTabs) NULL};\n\n",
              cls->name, cls->name);
}

// The inner condition from writeImplementationSupport is closed first, then the include guard, so
// this must be called after every other section.
void writeClosingLines(HeaderWriter &out, Pass &pass) {
    out.write("\n#endif /* Primary Implementation Support */\n");
    out.write("\n#endif       /* %s */\n", includeGuard(pass, pass.guardKind).c_str());
}

}  // namespace derovod
