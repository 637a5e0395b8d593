// The xh emitter: each class's usage header, the declarations that the
// class's clients and its implementation header rely on. docs/xh.md gives
// the format; it is ours and kept small.
//
// One section per pass, like the implementation header: the class, then,
// when the compiler asks for one, its metaclass. Every section stands under
// its own include guard, and the sections of every class of a file share
// the file's header.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host_extensions.h"
#include "vekc_emitter.h"
#include "vekc_services.h"

namespace xh {

namespace {

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, pattern, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    }
    va_end(args);
    return text;
}

// A caller buffer for the compiler's text services.
class ServiceBuffer {
public:
    ServiceBuffer() : text_(new char[VEKT_TEXT_BUFFER_SIZE]) { text_[0] = '\0'; }
    operator char *() { return text_.get(); }

private:
    std::unique_ptr<char[]> text_;
};

// The reintroduced methods the compiler hands over, released when done.
class Reintroduced {
public:
    explicit Reintroduced(Entry *cls) : list_(vektGetReintroducedMethods(cls)) {}
    ~Reintroduced() {
        for (uint32_t i = 0; i < list_.count; ++i) vektsmfree(list_.items[i], 0);
        if (list_.items != nullptr) vektsmfree(list_.items, 0);
    }
    Reintroduced(const Reintroduced &) = delete;
    Reintroduced &operator=(const Reintroduced &) = delete;

    uint32_t size() const { return list_.count; }
    Entry *operator[](uint32_t i) const { return list_.items[i]; }
    Entry *find(const char *name) const {
        for (uint32_t i = 0; i < list_.count; ++i)
            if (list_.items[i] != nullptr && std::strcmp(list_.items[i]->name, name) == 0) return list_.items[i];
        return nullptr;
    }

private:
    EntryList list_;
};

bool belongsToPass(Entry *entry, int pass) { return (vektgetatt(entry, "class") != nullptr) == (pass == 1); }

// A modifier's value as written; one given without a value counts as absent.
const char *modifierValue(Entry *entry, const char *name) {
    const char *value = vektgetatt(entry, name);
    return value != nullptr && value[0] != '\x01' ? value : nullptr;
}

// "dir/hello.idl" -> "hello".
std::string fileStem(const char *path) {
    std::string_view text = path != nullptr ? path : "";
    if (auto slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
    if (auto dot = text.rfind('.'); dot != std::string_view::npos && dot > 0) text = text.substr(0, dot);
    return std::string(text);
}

const char *sourceFileOf(Entry *cls) { return static_cast<const char *>(cls->fileOrType); }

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

// The type of the class object: the explicit metaclass, else VEKClass; the
// implementation header's class data and creation routine name it so.
const char *metaclassName(Entry *cls) { return cls->metaclass != nullptr ? cls->metaclass->name : "VEKClass"; }

// The inherited methods the class migrates (a class modifier named after
// the method holds "migrate=<class>"), with the class named: in the
// metaclass pass the class-object class's methods too.
template <typename Visit>
void forEachMigration(Entry *cls, int pass, Visit visit) {
    auto migration = [&](Entry *method) {
        const char *value = vektgetatt(cls, method->name);
        const char *marker = value != nullptr ? std::strstr(value, "migrate=") : nullptr;
        if (marker != nullptr) visit(method, marker + std::strlen("migrate="));
    };
    for (EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next) migration(cell->entry);
    if (pass == 1 && vektvekcls != nullptr)
        for (Entry *method = vektvekcls->methodList; method != nullptr; method = method->next) migration(method);
}

// The usage headers of the files that declare the class's parents, its
// explicit metaclass and the classes it migrates methods from, other than
// the class's own file. The base definitions' headers come with vekcls.xh.
void writeIncludes(std::string &out, Entry *cls) {
    std::set<std::string> included = {"vekobj", "vekcls"};
    std::vector<Entry *> related;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next)
        related.push_back(static_cast<Entry *>(cell->entry->fileOrType));
    if (cls->metaclass != nullptr) related.push_back(cls->metaclass);
    forEachMigration(cls, 0, [&](Entry *, const char *source) { related.push_back(emitter_support::classNamed(source)); });
    for (Entry *other : related) {
        const char *file = other != nullptr ? sourceFileOf(other) : nullptr;
        if (file == nullptr || std::strcmp(file, sourceFileOf(cls)) == 0) continue;
        std::string stem = fileStem(file);
        if (included.insert(stem).second) out += format("#include <%s.xh>\n", stem.c_str());
    }
}

// A version modifier's number; without one (or with a value that is no
// decimal integer, which the header could not use) the version is 0.
std::string versionNumber(Entry *cls, const char *name) {
    const char *value = modifierValue(cls, name);
    if (value == nullptr) return "0";
    std::string_view digits = value;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return "0";
    return value;
}

void writeVersions(std::string &out, Entry *cls) {
    out += format("#define %s_MajorVersion %s\n", cls->name, versionNumber(cls, "majorversion").c_str());
    out += format("#define %s_MinorVersion %s\n", cls->name, versionNumber(cls, "minorversion").c_str());
}

// vekTD_<Class>_<method>: one procedure type per method of the pass, the
// class's own methods (new ones and overrides) and the reintroduced ones.
void writeProcedureTypes(std::string &out, Entry *cls, int pass, const Reintroduced &reintroduced) {
    std::set<std::string_view> written;
    ServiceBuffer buffer;
    auto write = [&](Entry *method) {
        if (method == nullptr || !belongsToPass(method, pass) || !written.insert(method->name).second) return;
        const char *text = vektfullTypedef(buffer, cls, method);
        if (text != nullptr && text[0] != '\0') out += format("typedef %s;\n", text);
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
        if (method != nullptr && method->kind == kindNewMethod && method->overriddenMethod == nullptr &&
            belongsToPass(method, pass) && vektgetatt(method, "namelookup") != nullptr &&
            written.insert(method->name).second)
            out += format("VEK_EXTERN_DATA vekId vekLId_%s;\n", method->name);
    };
    for (Entry *method = cls->methodList; method != nullptr; method = method->next) write(method);
    for (uint32_t i = 0; i < reintroduced.size(); ++i) write(reintroduced[i]);
    if (!written.empty()) out += "\n";
}

Entry *findData(Entry *cls, const char *name) {
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (std::strcmp(data->name, name) == 0) return data;
    return nullptr;
}

bool isNewMethod(const Entry *method) { return method->kind == kindNewMethod && method->overriddenMethod == nullptr; }

// The class data: the class object, then one token per release-order name
// of the pass (a method token, or a data token for a data item), then the
// tokens the implementation header also names: new methods the release
// order leaves out, inherited methods the class migrates, and the data
// items its non-internal data table lists.
void writeClassData(std::string &out, Entry *cls, int pass, const Reintroduced &reintroduced) {
    std::vector<std::pair<const char *, std::string>> members;
    std::set<std::string_view> named;
    auto add = [&](const char *type, const char *name) {
        if (name != nullptr && name[0] != '\0' && named.insert(name).second) members.emplace_back(type, name);
    };

    for (OrderCell *cell = cls->releaseOrder; cell != nullptr && (cell->name != nullptr || cell->entry != nullptr);
         cell = cell->next) {
        const char *name = cell->name != nullptr ? cell->name : cell->entry->name;
        Entry *method = cell->entry != nullptr ? cell->entry : reintroduced.find(name);
        if (method != nullptr) {
            if (belongsToPass(method, pass)) add("vekMToken", name);
        } else if (Entry *data = findData(cls, name)) {
            if (belongsToPass(data, pass)) add("vekDToken", name);
        } else if (pass == 0) {
            add("vekMToken", name);
        }
    }
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (isNewMethod(method) && belongsToPass(method, pass)) add("vekMToken", method->name);
    for (uint32_t i = 0; i < reintroduced.size(); ++i)
        if (reintroduced[i] != nullptr && isNewMethod(reintroduced[i]) && belongsToPass(reintroduced[i], pass))
            add("vekMToken", reintroduced[i]->name);
    forEachMigration(cls, pass, [&](Entry *method, const char *) { add("vekMToken", method->name); });
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (belongsToPass(data, pass) &&
            (vektgetAtt(data->modifierList, "public", 0) != nullptr ||
             vektgetAtt(data->modifierList, "private", 0) != nullptr))
            add("vekDToken", data->name);

    out += format("struct %sClassDataStructure {\n", cls->name);
    out += format("    %s *classObject;\n", metaclassName(cls));
    for (const auto &[type, name] : members) out += format("    %s %s;\n", type, name.c_str());
    out += "};\n";
    out += format("struct %sCClassDataStructure {\n", cls->name);
    out += "    vekMethodTabs parentMtab;\n";
    out += "    vekDToken instanceDataToken;\n";
    out += "};\n";
    out += format("VEK_EXTERN_DATA struct %sClassDataStructure VEKDLINK %sClassData;\n", cls->name, cls->name);
    out += format("VEK_EXTERN_DATA struct %sCClassDataStructure VEKDLINK %sCClassData;\n", cls->name, cls->name);
    out += format("#define _%s (%sClassData.classObject)\n", cls->name, cls->name);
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
void writeSection(std::vector<Piece> &pieces, Entry *cls, int pass) {
    Reintroduced reintroduced(cls);
    ServiceBuffer guardBuffer;
    const char *guard = vektincludeOnce(cls, "xh", guardBuffer);
    std::string out;
    out += format("%s/*\n * Usage header of %s\n */\n", pieces.empty() ? "" : "\n", cls->name);
    out += format("#ifndef %s\n#define %s\n\n", guard, guard);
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
        out += format("#ifndef VEK_%s_type\n#define VEK_%s_type\ntypedef %s %s;\n#endif\n", cls->name, cls->name,
                      parentType(cls, pass).c_str(), cls->name);
    out += "\n";
    writeVersions(out, cls);
    out += "\n";
    out += "VEK_BEGIN_C_DECLS\n\n";
    writeProcedureTypes(out, cls, pass, reintroduced);
    out += "\n";
    writeNameLookupIds(out, cls, pass, reintroduced);
    writeClassData(out, cls, pass, reintroduced);
    out += format("\n%s *VEKLINK %sNewClass(integer4 majorVersion, integer4 minorVersion);\n\n", metaclassName(cls),
                  cls->name);
    out += "VEK_END_C_DECLS\n\n";
    out += format("#endif /* %s */\n", guard);
    pieces.push_back({out, false});
}

}  // namespace

}  // namespace xh

extern "C" __attribute__((visibility("default"))) FILE *emit(const char *file, Entry *entry, Stab *table) {
    bool needsMetaPass = vektimplicitMeta(entry) != 0;
    vektCPP = 1;
    if (entry->kind != kindClass) {
        if (entry->kind == kindModule) return vektemitModule(file, entry, "xh");
        return nullptr;
    }

    FILE *stream = vektopenEmitFile(file, "xh");
    // An OIDL class with private methods is used through its private usage
    // header (".xph"), which its implementation header includes instead.
    bool privateHeader = vektgetgatt("csc") != 0 && vektprivateMethodsCount(entry, 0) != 0;
    std::vector<xh::Piece> pieces;
    for (int pass = 0; pass <= (needsMetaPass ? 1 : 0); ++pass) {
        vektinitialiseMeta(entry, table, pass, needsMetaPass);
        xh::writeSection(pieces, entry, pass);
    }
    vektuninitialiseMeta(entry);

    xh::writePieces(stream, pieces);
    if (privateHeader) xh::writePieces(vektopenEmitFile(file, "xph"), pieces);
    return stream;
}
