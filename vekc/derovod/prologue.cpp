// The frame of every pass: include guard, includes and pass-through text,
// scope macro, instance data, the primary implementation section, the method
// macros and the class-data structures; and the two closing lines.
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "emitter.h"

namespace derovod {

// Yields null for a modifier written without a value, so callers take their fallback. The error is
// raised only when report is set, which lets a caller that runs in both passes stay silent in one.
const char *writtenModifierValue(Entry *entry, const char *name, Entry *cls, int line,
                                 bool report) {
    const char *value = modifier(entry, name);
    if (!hasNoValue(value)) return value;
    // Without a value the modifier would put a control byte into the header.
    if (report) {
        // The error names the class's own file when it is known, and the file path of the run
        // otherwise.
        const char *file = cls != nullptr && cls->fileOrType != nullptr
                               ? static_cast<const char *>(cls->fileOrType)
                               : vektfilePath;
        vektmrierror(file, line, 230, name, static_cast<char *>(nullptr));
    }
    return nullptr;
}

// Collects the names and prefixes that depend on the pass. It reads vektmeta, so it must run after
// the pass number is set, and its result must serve both writePrologue and writeClosingLines so
// that the guards match.
PassValues computePassValues(Entry *cls) {
    PassValues pass;
    // Class modifiers are the same in both passes: report a missing value once.
    bool report = vektmeta == 0;
    pass.guardKind = vektmeta == 1 ? "mxih" : "xih";
    const char *externalPrefix = writtenModifierValue(cls, "externalprefix", cls, 0, report);
    const char *compilerPrefix = vektclassPrefix != nullptr ? vektclassPrefix : "";
    pass.externalPrefix = externalPrefix != nullptr ? externalPrefix : compilerPrefix;
    pass.classPrefixValue = writtenModifierValue(cls, "classprefix", cls, 0, report);
    // Either a written externalprefix or a non-empty compiler prefix makes the procedures extern.
    // With no modifier and a compiler prefix of "", VEK_Scope becomes static.
    pass.scopeIsExtern = externalPrefix != nullptr || compilerPrefix[0] != '\0';
    return pass;
}

namespace {

// Copies the guard into a string, so the result does not depend on the local buffer. A null guard
// becomes an empty string.
std::string includeGuard(Entry *cls, const char *kind) {
    ServiceBuffer buffer;
    const char *guard = vektincludeOnce(cls, kind, buffer);
    return guard != nullptr ? guard : "";
}

// The lower-case file stem as it stands in a preprocessor name: any
// character that cannot be part of an identifier becomes "_".
std::string moduleSelector() {
    ServiceBuffer buffer;
    const char *lower = vektdbcslowercase(vektfileStem, buffer);
    std::string selector = lower != nullptr ? lower : "";
    for (char &c : selector) {
        // The cast matters because isalnum is undefined for negative char values. Bytes from 0x80
        // up are replaced before isalnum is asked, so the locale cannot let them through:
        // "my-file.v2" becomes "my_file_v2".
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (!std::isalnum(byte) && c != '_')) c = '_';
    }
    return selector;
}

// The presence of the modifier decides; its value is not looked at.
bool isStaticData(Entry *data) { return modifier(data, "staticdata") != nullptr; }

bool computeHasInstanceData(Entry *cls) {
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (belongsToPass(data) && !isStaticData(data)) return true;
    return false;
}

// The first data entry of each name, for laying out the data-name chains.
std::unordered_map<std::string_view, Entry *> dataByName(Entry *cls) {
    // The keys are views into the entries' names, so the index must not outlive the entries.
    // emplace keeps the existing element, which is why the first of two equal names wins.
    std::unordered_map<std::string_view, Entry *> index;
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (data->name != nullptr) index.emplace(data->name, data);
    return index;
}

void writeMember(HeaderWriter &out, Entry *data) { out.write("\t%s;\n", data->declaration); }

// Writes members in chain order, not declaration order. A cell without a name is stepped over and
// does not end the chain; names that the class does not declare, or that belong to the other pass,
// are skipped.
void writeDataGroup(HeaderWriter &out, const std::unordered_map<std::string_view, Entry *> &data,
                    OrderCell *chain) {
    for (OrderCell *cell = chain; cell != nullptr; cell = cell->next) {
        if (cell->name == nullptr) continue;
        auto found = data.find(cell->name);
        if (found != data.end() && belongsToPass(found->second)) writeMember(out, found->second);
    }
}

void writeInstanceData(HeaderWriter &out, Entry *cls) {
    FILE *stream = out.stream();
    vektfullComment(stream, "-- Instance Data");
    // The answer is kept in the shared state as well as used here, so it must be set before the
    // early return below.
    state.hasInstanceData = computeHasInstanceData(cls);
    if (!state.hasInstanceData) {
        // The void typedef keeps the type name usable in pointers even though there is no
        // structure.
        out.write("typedef void %sData;\n", cls->name);
        vektfullComment(stream,
                        "This class introduces no instance data, so no GetData macro is provided\n");
        return;
    }

    out.write("typedef struct {\n");
    // Without a release order, or for oidl source, members follow declaration order and static
    // data is left out.
    if (state.settings.oidlSource || cls->releaseOrder == nullptr) {
        for (Entry *data = cls->dataList; data != nullptr; data = data->next)
            if (belongsToPass(data) && !isStaticData(data)) writeMember(out, data);
    } else {
        // The release order fixes the layout: the three data-name chains.
        OrderCell *first = cls->releaseOrder;
        auto data = dataByName(cls);
        writeDataGroup(out, data, first->firstDataGroup);
        writeDataGroup(out, data, first->secondDataGroup);
        writeDataGroup(out, data, first->thirdDataGroup);
    }
    out.write("} %sData;\n", cls->name);

    vektfullComment(stream, "-- Getdata Macro");
    // Either modifier selects the call to VEK_DataResolve. Otherwise the data token itself is cast
    // to a function pointer and called with the object.
    if (vektgetgatt("nothunks") != 0 || vektgetgatt("vekboot") != 0) {
        vektfullComment(stream,
                        "-- This emitter normally treats Data Tokens as Thunks,\n"
                        "-- but the vc modifier \"nothunks\" was used, so vekDataResolve will be "
                        "called.\n");
        out.write("#define %sGetData(vekSelf) \\\n", cls->name);
        out.write("    ((%sData *) \\\n", cls->name);
        out.write("        VEK_DataResolve(((VEKObject *)((void *)vekSelf)), "
                  "%sCClassData.instanceDataToken))\n",
                  cls->name);
    } else {
        vektfullComment(stream,
                        "-- This emitter treats Data Tokens as Thunks by default.\n"
                        "-- Use the vc modifier \"nothunks\" to override this default.");
        const char *linkage = state.settings.linkageKeyword;
        // The two forms differ only in where the star stands: before the linkage keyword with
        // "pbl", after it without.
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

    vektfullComment(stream, "-- Instance Data Access Macros for use in Method Procedures");
    // For a data item "size" this gives _size as (vekThis->size), so a procedure that uses it
    // needs a vekThis in scope. Classes without instance data have returned earlier and get no
    // such block.
    out.write("#ifdef VARIABLE_MACROS\n");
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (belongsToPass(data)) out.write("  #define _%s (vekThis->%s)\n", data->name, data->name);
    out.write("#endif\n\n");
}

// The macro takes no parameters, so the argument list follows the expansion: _draw(x) becomes
// vekSelf->draw(x).
void writeMethodMacro(HeaderWriter &out, Entry *method) {
    out.write("  #define _%s vekSelf->%s\n", method->name, method->name);
}

// Matches by entry or by name, so a metaclass method that redeclares a class-object method also
// counts. Without a class-object class nothing matches and no method is held back.
bool isClassObjectMethod(Entry *method) {
    if (vektvekcls == nullptr) return false;
    for (Entry *own = vektvekcls->methodList; own != nullptr; own = own->next)
        if (own == method || std::strcmp(own->name, method->name) == 0) return true;
    return false;
}

void writeMethodMacros(HeaderWriter &out, Entry *cls) {
    vektfullComment(out.stream(), "-- Method Macros for use in Method Procedures");
    out.write("#ifdef METHOD_MACROS\n");
    for (EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next)
        if (cell->entry != nullptr && belongsToPass(cell->entry)) writeMethodMacro(out, cell->entry);
    if (vektmeta == 1) {
        // The metaclass's procedures also reach the class-object class's methods.
        if (vektvekcls != nullptr)
            for (Entry *method = vektvekcls->methodList; method != nullptr; method = method->next)
                if (isNewMethod(method)) writeMethodMacro(out, method);
        // Methods shared with the class-object class are left out here, since the loop above
        // handles that class's methods.
        for (Entry *method = cls->methodList; method != nullptr; method = method->next)
            if (belongsToPass(method) && !isClassObjectMethod(method)) writeMethodMacro(out, method);
    } else {
        for (Entry *method = cls->methodList; method != nullptr; method = method->next)
            if (belongsToPass(method)) writeMethodMacro(out, method);
        // Reintroduced methods are not taken from the class's own method list, so they need a loop
        // of their own; empty slots are skipped.
        for (uint32_t i = 0; i < state.reintroduced.count; ++i)
            if (state.reintroduced.items[i] != nullptr)
                writeMethodMacro(out, state.reintroduced.items[i]);
    }
    out.write("#endif\n\n");
}

}  // namespace

// Leaves two conditionals open, the include guard and the primary implementation section, which
// writeClosingLines must close after the rest of the pass is written. state.reintroduced must be
// filled beforehand, because the method count and the method macros read it.
void writePrologue(HeaderWriter &out, Entry *cls, const PassValues &pass) {
    FILE *stream = out.stream();
    bool classPass = vektmeta == 0;

    out.write("\n#ifndef %s\n", includeGuard(cls, pass.guardKind).c_str());
    out.write("#define %s\n\n", includeGuard(cls, pass.guardKind).c_str());

    if (classPass) {
        out.write("#include <vekcls.xh>\n");
        out.write("#include <vekcm.xh>\n");
        // The C.ih text is a fallback, tried only if C.xih yields 0 and "passih" is set. The
        // "!after" text goes ahead of the usage header, the "after" text behind the scope macro.
        if (vektemitPassthru(stream, cls, "C.xih", 2, "!after") == 0 && vektgetgatt("passih") != 0)
            vektemitPassthru(stream, cls, "C.ih", 2, "!after");
        // Testing the usage header's own guard here skips the include when that header has already
        // been read.
        out.write("\n#ifndef %s\n", includeGuard(cls, "xh").c_str());
        bool privateHeader =
            state.settings.oidlSource && vektprivateMethodsCount(cls, vektmeta) != 0;
        out.write("#include <%s%s>\n", vektfileStem, privateHeader ? ".xph" : ".xh");
        out.write("#endif\n");
    }

    vektfullComment(stream, "Set the scope of methods functions");
    // An earlier definition of VEK_Scope wins, including one made by the pass written before.
    out.write("#ifndef VEK_Scope\n");
    if (pass.scopeIsExtern)
        out.write("#define VEK_Scope extern \"C\"\n");
    else
        out.write("#define VEK_Scope static\n");
    out.write("#endif\n");

    if (classPass) {
        if (vektemitPassthru(stream, cls, "C.xih", 2, "after") == 0 && vektgetgatt("passih") != 0)
            vektemitPassthru(stream, cls, "C.ih", 2, "after");
    }

    // The limit covers new and reintroduced methods: 5 new and 2 reintroduced give 7. The cast
    // keeps the sum an int, as %d requires.
    out.write("\n#define %s_MaxNoMethods %d\n", cls->name,
              vektnewMethodsCount(cls, vektmeta, 1) + static_cast<int>(state.reintroduced.count));

    if (const char *routine = state.settings.classInitRoutine) {
        vektfullComment(stream, "Custom Class initialize routine: %s", routine);
        out.write("\nVEKEXTERN void %s %s%s(VEKClass *cls);\n", state.settings.linkageKeyword,
                  pass.externalPrefix.c_str(), routine);
    }

    writeInstanceData(out, cls);

    vektfullComment(stream, "-- Primary Implementation File Support");
    std::string selector = moduleSelector();
    // A related class's source macro also opens this section, so that class's implementation file
    // gets the definitions too.
    if (cls->relatedClass != nullptr)
        out.write("#if (defined(%s_Class_Source) || defined(%s_Class_Source) || "
                  "defined(VEK_Module_%s_Source))\n",
                  cls->relatedClass->name, cls->name, selector.c_str());
    else
        out.write("#if (defined(%s_Class_Source) || defined(VEK_Module_%s_Source))\n", cls->name,
                  selector.c_str());

    vektfullComment(stream, "Trace/Debug macro");
    out.write("#ifndef %sMethodDebug\n", cls->name);
    out.write("   #define %sMethodDebug(c,m) VEKMethodDebug(c,m)\n", cls->name);
    out.write("#endif\n");

    // Defining the metaclass's source macro also enables sections that test it, so it must come
    // before them in the output.
    if (cls->metaclass != nullptr) {
        out.write("#ifndef %s_Class_Source\n", cls->metaclass->name);
        out.write("#define %s_Class_Source\n", cls->metaclass->name);
        out.write("#endif\n");
    }

    writeMethodMacros(out, cls);

    vektfullComment(stream, "-- The %s ClassData Structure", cls->name);
    // Only the first member is initialized explicitly; the language sets the remaining tokens to
    // zero.
    out.write("VEKEXTERN struct %sClassDataStructure VEKDLINK %sClassData = {(%s *) NULL};\n",
              cls->name, cls->name, cls->metaclass != nullptr ? cls->metaclass->name : "VEKClass");
    vektfullComment(stream, "-- The auxiliary %s ClassData structure", cls->name);
    out.write("VEKEXTERN struct %sCClassDataStructure VEKDLINK %sCClassData = "
              "{(vekMethodTabs) NULL};\n\n",
              cls->name, cls->name);
}

// Closes the conditionals in reverse order, the implementation section first and then the guard.
// It also releases the reintroduced methods, so code that reads them for this pass must run
// earlier.
void writeClosingLines(HeaderWriter &out, Entry *cls, const PassValues &pass) {
    out.write("\n#endif /* Primary Implementation Support */\n");
    out.write("\n#endif       /* %s */\n", includeGuard(cls, pass.guardKind).c_str());
    releaseItemsAndArray(state.reintroduced);
}

}  // namespace derovod
