// The xh emitter: each class's usage header, the declarations that the
// class's clients and its implementation header rely on. docs/xh.md gives
// the format; it is ours and kept small.
//
// One section per pass, like the implementation header: the class, then,
// when the compiler asks for one, its metaclass. Every section stands under
// its own include guard, and the sections of every class of a file share
// the file's header.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "emitter_support/class_data.h"
#include "emitter_support/emit_entry.h"
#include "emitter_support/host_extensions.h"
#include "emitter_support/records.h"
#include "emitter_support/service_buffers.h"
#include "emitter_support/text_format.h"
#include "xh/usage_header.h"
#include "vekc_emitter.h"
#include "vekc_services.h"

namespace xh {

// The name under which the pass's first parent is known: the parent class
// in the class pass, its metaclass in the metaclass pass. The class's
// type is the same type as its first parent's; without parents it is the
// root object or class-object type.
std::string parentType(Entry *cls, int pass) {
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        const char *name = vektgetNonRepeatedParent(cell->entry, 0);
        if (name != nullptr && name[0] != '\0') return name;
    }
    return pass == 1 ? "VEKClass" : "VEKObject";
}

// The root type of the class's first-parent chain: VEKClass for a class of
// class objects, else VEKObject.
const char *rootType(Entry *cls, int pass) {
    if (pass == 1) return "VEKClass";
    std::set<Entry *> seen;
    for (Entry *at = cls; at != nullptr && seen.insert(at).second;) {
        if (std::strcmp(at->name, "VEKClass") == 0) return "VEKClass";
        at =
            at->parents != nullptr ? static_cast<Entry *>(at->parents->entry->fileOrType) : nullptr;
    }
    return "VEKObject";
}

namespace {

using emitter_support::appendText;
using emitter_support::belongsToPass;
using emitter_support::classSourceFile;
using emitter_support::formatText;
using emitter_support::metaclassNameOf;
using emitter_support::ServiceBuffer;
using emitter_support::ServicePool;
using Reintroduced = emitter_support::OwnedEntryList;

// A modifier's value as written; one given without a value counts as absent.
const char *modifierValue(Entry *entry, const char *name) {
    return emitter_support::givenValue(entry, name);
}

// The usage headers of the files that declare the class's parents, its
// explicit metaclass and the classes it migrates methods from, other than
// the class's own file. The base definitions' headers come with vekcls.xh.
void writeIncludes(std::string &out, Entry *cls) {
    std::set<std::string> included = {"vekobj", "vekcls"};
    std::vector<Entry *> related;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next)
        related.push_back(emitter_support::parentClassOf(cell->entry));
    if (cls->metaclass != nullptr) related.push_back(cls->metaclass);
    emitter_support::forEachMigration(cls, emitter_support::classPassNumber,
                                      [&](Entry *, const char *source) {
                                          related.push_back(emitter_support::classNamed(source));
                                      });
    for (Entry *other : related) {
        const char *file = other != nullptr ? other->sourceFile : nullptr;
        if (file == nullptr || std::strcmp(file, classSourceFile(cls)) == 0) continue;
        std::string stem(emitter_support::fileStem(file));
        if (included.insert(stem).second) appendText(out, "#include <%s.xh>\n", stem.c_str());
    }
}

// A version modifier's number; without one (or with a value that is no
// decimal integer, which the header could not use) the version is 0.
std::string versionNumber(Entry *cls, const char *name) {
    const char *value = modifierValue(cls, name);
    if (value == nullptr) return "0";
    std::string_view digits = value;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return "0";
    return value;
}

void writeVersions(std::string &out, Entry *cls) {
    appendText(out, "#define %s_MajorVersion %s\n", cls->name,
               versionNumber(cls, "majorversion").c_str());
    appendText(out, "#define %s_MinorVersion %s\n", cls->name,
               versionNumber(cls, "minorversion").c_str());
}

// vekTD_<Class>_<method>: one procedure type per method of the pass, the
// class's own methods (new ones and overrides) and the reintroduced ones.
// The target is typed as the root type, which in C is the class's type
// itself: in C++ a class's type derives from its first parent's only, and
// the implementation headers of classes derived through other parents
// call these types with their own objects.
void writeProcedureTypes(std::string &out, ServicePool &buffers, Entry *cls, int pass,
                         const Reintroduced &reintroduced) {
    std::set<std::string_view> written;
    ServiceBuffer buffer(buffers);
    std::string self = formatText("(%s *vekSelf", cls->name),
                root = formatText("(%s *vekSelf", rootType(cls, pass));
    auto write = [&](Entry *method) {
        if (method == nullptr || !belongsToPass(method, pass) ||
            !written.insert(method->name).second)
            return;
        const char *given = vektfullTypedef(buffer, cls, method);
        if (given == nullptr || given[0] == '\0') return;
        std::string text = given;
        if (std::size_t place = text.find(self); place != std::string::npos)
            text.replace(place, self.size(), root);
        appendText(out, "typedef %s;\n", text.c_str());
    };
    for (Entry *method = cls->methodList; method != nullptr; method = method->next) write(method);
    for (uint32_t i = 0; i < reintroduced.size(); ++i) write(reintroduced[i]);
}

// vekLId_<method>: the identifier of a name-lookup method, which the
// implementation headers of the class and of the classes that override the
// method name in place of its method-name identifier.
void writeNameLookupIds(std::string &out, Entry *cls, int pass, const Reintroduced &reintroduced) {
    std::set<std::string_view> written;
    auto write = [&](Entry *method) {
        if (method != nullptr && emitter_support::isNewMethod(method) &&
            belongsToPass(method, pass) && vektgetatt(method, "namelookup") != nullptr &&
            written.insert(method->name).second)
            appendText(out, "VEK_EXTERN_DATA vekId vekLId_%s;\n", method->name);
    };
    for (Entry *method = cls->methodList; method != nullptr; method = method->next) write(method);
    for (uint32_t i = 0; i < reintroduced.size(); ++i) write(reintroduced[i]);
    // The class's implementation file defines them: the run time finds the
    // method by the name the identifier holds.
    if (!written.empty() && pass == 0) {
        appendText(out, "#if defined(%s_Class_Source) || defined(VEK_Module_%s_Source)\n",
                   cls->name, std::string(emitter_support::fileStem(classSourceFile(cls))).c_str());
        for (std::string_view name : written) {
            std::string text(name);
            appendText(out,
                       "static char *vekLN_%s = (char *) \"%s\";\nvekId vekLId_%s = &vekLN_%s;\n",
                       text.c_str(), text.c_str(), text.c_str(), text.c_str());
        }
        out += "#endif\n";
    }
    if (!written.empty()) out += "\n";
}

// The class data: the class object, then the pass's members
// (classDataMembers, which the implementation header's tables agree with).
void writeClassData(std::string &out, Entry *cls, int pass, const Reintroduced &reintroduced) {
    std::vector<emitter_support::ClassDataMember> members =
        emitter_support::classDataMembers(cls, pass, reintroduced.list());

    appendText(out, "struct %sClassDataStructure {\n", cls->name);
    appendText(out, "    %s *classObject;\n", metaclassNameOf(cls));
    for (const auto &[type, name] : members) appendText(out, "    %s %s;\n", type, name.c_str());
    out += "};\n";
    appendText(out, "struct %sCClassDataStructure {\n", cls->name);
    out += "    vekMethodTabs parentMtab;\n";
    out += "    vekDToken instanceDataToken;\n";
    out += "};\n";
    appendText(out, "VEK_EXTERN_DATA struct %sClassDataStructure VEKDLINK %sClassData;\n",
               cls->name, cls->name);
    appendText(out, "VEK_EXTERN_DATA struct %sCClassDataStructure VEKDLINK %sCClassData;\n",
               cls->name, cls->name);
    appendText(out, "#define _%s (%sClassData.classObject)\n", cls->name, cls->name);
}

// The header's text, in pieces: the compiler writes the C declarations of
// the compilation's types itself, between the emitter's texts.
struct Piece {
    std::string text;
    bool declarations = false;  // the place of the compiler's declarations
};

void writePieces(FILE *stream, const std::vector<Piece> &pieces) {
    for (const Piece &piece : pieces) {
        if (piece.declarations) {
            // A host without the declarations leaves their place empty.
            if (emitter_support::hostWritesDeclarations()) vektemitDeclarations(stream);
        } else {
            std::fwrite(piece.text.data(), 1, piece.text.size(), stream);
        }
    }
}

// One section: the class pass's or the metaclass pass's declarations. The
// class pass's section carries the types of the compilation; the
// metaclass pass's needs none of its own.
void writeSection(std::vector<Piece> &pieces, Entry *cls, int pass, const std::string &creation) {
    Reintroduced reintroduced(vektGetReintroducedMethods(cls));
    ServicePool buffers;
    ServiceBuffer guardBuffer(buffers);
    const char *guard = vektincludeOnce(cls, "xh", guardBuffer);
    std::string out;
    appendText(out, "%s/*\n * Usage header of %s\n */\n", pieces.empty() ? "" : "\n", cls->name);
    appendText(out, "#ifndef %s\n#define %s\n\n", guard, guard);
    out += "#include <vekcls.xh>\n";
    if (pass == 0) {
        writeIncludes(out, cls);
        pieces.push_back({out, false});
        pieces.push_back({"", true});
        out.clear();
    }
    // The compilation's declarations hold the class's type; the metaclass
    // is the compiler's own, of its first parent's metaclass type.
    if (pass == 1)
        appendText(
            out,
            "#ifndef VEK_%s_type\n#define VEK_%s_type\n#ifdef __cplusplus\nstruct %s;\n#else\ntypedef %s %s;\n#endif\n#endif\n",
            cls->name, cls->name, cls->name, parentType(cls, pass).c_str(), cls->name);
    out += "\n";
    writeVersions(out, cls);
    out += "\n";
    out += "VEK_BEGIN_C_DECLS\n\n";
    writeProcedureTypes(out, buffers, cls, pass, reintroduced);
    out += "\n";
    writeNameLookupIds(out, cls, pass, reintroduced);
    writeClassData(out, cls, pass, reintroduced);
    appendText(out, "\n%s *VEKLINK %sNewClass(integer4 majorVersion, integer4 minorVersion);\n",
               metaclassNameOf(cls), cls->name);
    out += clientCalls(cls, pass);
    out += creation;
    out += "\nVEK_END_C_DECLS\n\n";
    appendText(out, "#endif /* %s */\n", guard);
    pieces.push_back({out, false});
}

}  // namespace

}  // namespace xh

extern "C" __attribute__((visibility("default"))) FILE *emit(const char *file, Entry *entry,
                                                             Stab *table) {
    return emitter_support::runEmit(file, entry, "xh", [&](FILE *stream, bool needsMetaPass) {
        // An OIDL class with private methods is used through its private
        // usage header (".xph"), which its implementation header includes
        // instead.
        bool privateHeader = vektgetgatt("csc") != 0 && vektprivateMethodsCount(entry, 0) != 0;
        std::vector<xh::Piece> pieces;
        // The class's creation calls come last, after its metaclass's section.
        std::string creation;
        for (int pass = 0; pass <= (needsMetaPass ? 1 : 0); ++pass) {
            vektinitialiseMeta(entry, table, pass, needsMetaPass);
            if (pass == 0) creation = xh::clientCreation(entry, entry->name, needsMetaPass);
            bool last = pass == (needsMetaPass ? 1 : 0);
            xh::writeSection(pieces, entry, pass, last ? creation : std::string());
        }
        vektuninitialiseMeta(entry);

        xh::writePieces(stream, pieces);
        if (privateHeader) xh::writePieces(vektopenEmitFile(file, "xph"), pieces);
    });
}
