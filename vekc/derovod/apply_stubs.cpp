// Apply stubs of the pass's new methods and the dummy externals of stubs named but not written here.
#include <string_view>
#include <vector>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// The buckets of the symbol table of the pass's stub names.
constexpr int stubTableBuckets = 167;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Where the argument's name stands as the declarator of an array: a whole
// identifier followed (after blanks) by "[". A name that occurs only inside
// a longer identifier, or as a type name ("struct v v[2]" names its tag
// first), does not count. npos when there is no such place.
std::size_t arrayDeclaratorAt(const std::string &declaration, const char *name) {
    std::size_t nameLength = std::string_view(name).size();
    const char *from = declaration.c_str();
    while (const char *found = vektfindMethodName(from, name)) {
        std::size_t at = static_cast<std::size_t>(found - declaration.c_str());
        std::size_t after = at + nameLength;
        while (after < declaration.size() && isBlank(declaration[after])) ++after;
        if (after < declaration.size() && declaration[after] == '[') return at;
        // The character after a whole identifier is no identifier
        // character, so the search goes on from a word boundary.
        from = declaration.c_str() + at + nameLength;
    }
    return std::string::npos;
}

// The cast that passes an array argument as a pointer to its element type:
// the declaration with "(*)" in the name's place, its first dimension
// blanked and any further dimensions kept, every character in its place
// ("long v[10]" gives "long (*)  ", "long m[2][3]" gives "long (*) [3]").
// Empty when the declaration declares no array of that name.
std::string arrayCast(const char *declaration, const char *name) {
    std::string cast = declaration;
    std::size_t at = arrayDeclaratorAt(cast, name);
    if (at == std::string::npos) return {};

    std::size_t open = cast.find('[', at);
    std::size_t close = cast.find(']', open);
    std::size_t dimensionEnd = close == std::string::npos ? cast.size() : close + 1;
    for (std::size_t i = open; i < dimensionEnd; ++i) cast[i] = ' ';

    // A bound without its "]" can leave less room than "(*)" needs.
    if (cast.size() < at + 3) cast.resize(at + 3, ' ');
    cast.replace(at, 3, "(*)");

    for (std::size_t i = at + 3; i < cast.size() && cast[i] != '['; ++i) cast[i] = ' ';
    return cast;
}

// The explicit argument names as the call passes them, separated by ",",
// each array argument behind the cast to its element pointer type.
std::string callArgumentList(Pass &pass, Entry *method) {
    ServiceBuffer buffer(pass.buffers);
    const char *listed = vektshortArgList(buffer, method, ",", 0, 0);
    std::string names = listed != nullptr ? listed : "";

    // Argument names hold no ",", so the list splits into one item per
    // argument; each cast goes into its own argument's item and nowhere else.
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        std::size_t comma = names.find(',', start);
        items.push_back(
            names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }

    for (int index = 0; index < method->argCount; ++index) {
        Entry *argument = vektnthArg(method, index);
        if (argument == nullptr || argument->name == nullptr || argument->declaration == nullptr)
            continue;
        if (std::string_view(argument->declaration).find('[') == std::string_view::npos) continue;
        if (static_cast<std::size_t>(index) >= items.size()) break;

        std::string cast = arrayCast(argument->declaration, argument->name);
        if (cast.empty()) continue;
        std::string &item = items[static_cast<std::size_t>(index)];
        const char *found = vektfindMethodName(item.c_str(), argument->name);
        if (found == nullptr) continue;
        std::size_t at = static_cast<std::size_t>(found - item.c_str());
        std::string before = item.substr(0, at);
        std::string after = item.substr(at + std::string_view(argument->name).size());
        item =
            formatText("%s(%s)%s%s", before.c_str(), cast.c_str(), argument->name, after.c_str());
    }

    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) list += ",";
        list += items[i];
    }
    return list;
}

void writeApplyStub(HeaderWriter &out, Pass &pass, Entry *method, const ApplyStub &applyStub) {
    Entry *cls = pass.cls;
    bool generated = applyStub.kind == ApplyStub::Kind::generated;
    const char *stub = applyStub.name.c_str();
    if (generated) out.write("#define %sD 1\n", stub);
    out.write("%s void VEKLINK %s(%s *vekSelf,\n", generated ? "VEKEXTERN" : "static", stub,
              cls->name);
    out.write("\t\t%s *__retVal,\n", method->returnTypeText);
    out.write("\t\tvekMethodProc *__methodPtr,\n");
    out.write("\t\tva_list __ap)\n");
    out.write("{\n");

    out.write("\tvekSelf = va_arg(__ap, %s*);\n", cls->name);
    out.idlVarargs(method);

    bool returnsNothing = vektisvoid(method->returnType, method->returnTypeText) != 0;
    if (method->argCount == 0) out.write("\tVEK_IgnoreWarning(__ap);\n");
    if (returnsNothing) out.write("\tVEK_IgnoreWarning(__retVal);\n");

    std::string arguments = callArgumentList(pass, method);
    const char *implicit = vektimplicitArgs(method);
    if (implicit == nullptr) implicit = "";
    const char *separator = method->argCount != 0 ? ", " : "";
    if (returnsNothing)
        out.write("\n\t((vekTD_%s_%s) __methodPtr) (vekSelf%s%s%s);\n", cls->name, method->name,
                  implicit, separator, arguments.c_str());
    else
        out.write("\n\t*__retVal = ((vekTD_%s_%s) __methodPtr) (vekSelf%s%s%s);\n", cls->name,
                  method->name, implicit, separator, arguments.c_str());
    out.write("}\n\n");
}

void writeUsingComment(HeaderWriter &out, Entry *method, const std::string &stubName) {
    out.write("/* Using \"%s\" apply stub for method \"%s\" */\n\n", stubName.c_str(),
              method->name);
}

StabEntry *findStub(Stab &table, const std::string &stubName) {
    return static_cast<StabEntry *>(vektgetEntry(&table, stubName.c_str()));
}

void addStub(Stab &table, const std::string &stubName, bool generated) {
    StabEntry entry = {};
    entry.name = vektstringFmt(stubName.c_str());
    entry.generated = generated ? 1 : 0;
    vektaddEntry(&table, entry.name, &entry);
}

// Stubs named through "apply" but written nowhere in this file are declared
// as externals. In the metaclass pass the class pass may already have
// declared or defined the same name, which its "D" macro tells.
void writeDummyExternals(HeaderWriter &out, const Pass &pass, Stab &table) {
    bool metaPass = pass.isMetaclassPass();
    bool first = true;
    for (auto *entry = static_cast<StabEntry *>(vektstabFirst(&table, 0)); entry != nullptr;
         entry = static_cast<StabEntry *>(vektstabNext(&table, 0))) {
        if (first) {
            out.comment(
                "Generate dummy external for those stubs that are not declared in this file.");
            first = false;
        }
        if (entry->generated != 0) continue;
        if (metaPass) out.write("#ifndef %sD\n", entry->name);
        out.write("#define %sD 1\n", entry->name);
        out.write("VEKEXTERN vekMethodProc %s %s;\n", pass.settings.linkageKeyword, entry->name);
        if (metaPass) out.write("#endif /* %sD */\n", entry->name);
    }
}

}  // namespace

void writeApplyStubs(HeaderWriter &out, Pass &pass) {
    // Names of the stubs that "apply" and "generateapply" share within the
    // pass; a default-named stub is its method's own and is not entered.
    Stab table;
    vektcreateStab(&table, stubTableBuckets, static_cast<int>(sizeof(StabEntry)));

    const char *sourceFile = classSourceFile(pass.cls);
    bool headingWritten = false;
    forEachNewMethod(pass, [&](const MethodFacts &facts) {
        if (facts.carries(MethodFacts::procedure)) return;
        Entry *method = facts.entry;
        if (!headingWritten) {
            out.comment("-- Apply Stubs for New Methods");
            headingWritten = true;
        }
        ApplyStub stub = applyStubOf(method, pass);

        if (stub.kind == ApplyStub::Kind::named) {
            writeUsingComment(out, method, stub.name);
            if (findStub(table, stub.name) == nullptr) addStub(table, stub.name, false);
            return;
        }
        if (stub.kind == ApplyStub::Kind::generated) {
            StabEntry *known = findStub(table, stub.name);
            // A stub of the class pass has the class as its receiver: the
            // metaclass pass uses it as an external, guarded by its "D"
            // macro, rather than defining it again.
            bool definedByClassPass =
                pass.isMetaclassPass() && pass.call.classPassApplyStubs.count(stub.name) != 0;
            if ((known != nullptr && known->generated != 0) || definedByClassPass) {
                vektmriwarn(sourceFile, method->line, diag::apply_stub_reused, stub.name.c_str(),
                            static_cast<char *>(nullptr));
                writeUsingComment(out, method, stub.name);
                if (known == nullptr) addStub(table, stub.name, false);
                return;
            }
            if (known != nullptr)
                known->generated = 1;
            else
                addStub(table, stub.name, true);
            if (!pass.isMetaclassPass()) pass.call.classPassApplyStubs.insert(stub.name);
        }
        writeApplyStub(out, pass, method, stub);
    });

    writeDummyExternals(out, pass, table);
}

}  // namespace derovod
