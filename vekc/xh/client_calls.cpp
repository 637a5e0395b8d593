// The client call interface of the usage header: <Class>_<method>(obj, ...)
// for every method the class introduces (through the method's token in the
// class data, so a call reaches the override of the object's class) or
// inherits (the introducer's call), the C++ class type whose members make
// the same calls (obj->m(...)), and <Class>New.
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "emitter_support/records.h"
#include "emitter_support/service_buffers.h"
#include "emitter_support/text_format.h"
#include "xh/usage_header.h"
#include "vekc_diagnostic_numbers.h"

namespace xh {

namespace {

namespace diag = vekc::diag;
using emitter_support::belongsToPass;
using emitter_support::formatText;
using emitter_support::metaclassNameOf;
using emitter_support::ServiceBuffer;
using emitter_support::ServicePool;

// A method's procedure, taken apart from its typedef text
// "R (VEKLINK *vekTD_C_m)(C *vekSelf, A a, B b)".
struct Signature {
    std::string returnType;
    std::string parameters;       // "C *vekSelf, A a, B b"
    std::string otherParameters;  // "A a, B b"
    std::string arguments;        // "vekSelf, a, b"
    std::string otherArguments;   // "a, b"
    bool returnsValue = true;
};

bool signatureOf(Entry *cls, Entry *method, Signature &signature) {
    ServicePool pool;
    ServiceBuffer typedefText(pool), argumentText(pool);
    std::string text = vektfullTypedef(typedefText, cls, method);
    std::size_t head = text.find(" (VEKLINK *");
    std::size_t open = text.find(")(", head);
    if (head == std::string::npos || open == std::string::npos || text.back() != ')') return false;
    signature.returnType = text.substr(0, head);
    signature.returnsValue = signature.returnType != "void";
    signature.parameters = text.substr(open + 2, text.size() - open - 3);
    std::size_t comma = signature.parameters.find(", ");
    signature.otherParameters =
        comma == std::string::npos ? "" : signature.parameters.substr(comma + 2);
    signature.arguments = vektshortArgList(argumentText, method, ", ", 0, 1);
    comma = signature.arguments.find(", ");
    signature.otherArguments =
        comma == std::string::npos ? "" : signature.arguments.substr(comma + 2);
    return true;
}

bool isIntroduced(Entry *method, int pass) {
    return method->kind == kindNewMethod && method->overriddenMethod == nullptr &&
           belongsToPass(method, pass) && vektgetatt(method, "procedure") == nullptr;
}

const char *sourceFile(Entry *cls) { return static_cast<const char *>(cls->fileOrType); }

// Names the headers give beside a class's client calls: a method whose
// call would be one of them is an error at the method.
const char *collisionWith(Entry *cls, Entry *method) {
    static const char *const names[] = {"MajorVersion",     "MinorVersion",    "MaxNoMethods",
                                        "Class_Source",     "BeginDestructor", "EndDestructor",
                                        "BeginAssignmentOp"};
    static const char *const prefixes[] = {"BeginInitializer_", "parent_", "parents_", "Init_",
                                           "DeInit_",           "Assign_"};
    std::string_view name = method->name;
    for (const char *taken : names)
        if (name == taken) return "a name of the class's headers";
    for (const char *prefix : prefixes)
        if (name.substr(0, std::strlen(prefix)) == prefix)
            return "the names of the implementation header's macros";
    for (const char *modifier : {"externalprefix", "functionprefix"}) {
        const char *value = vektgetatt(cls, modifier);
        if (value != nullptr && std::string(value) == std::string(cls->name) + "_")
            return "the method's procedure";
    }
    return nullptr;
}

// The classes of the first-parent chain: the C++ base types, whose members
// the class's type inherits.
std::set<Entry *> baseChain(Entry *cls) {
    std::set<Entry *> chain;
    for (Entry *at = cls; at != nullptr;) {
        if (!chain.insert(at).second) break;
        EntryCell *first = at->parents;
        at = first != nullptr ? static_cast<Entry *>(first->entry->fileOrType) : nullptr;
    }
    return chain;
}

// C's call of a method that C introduces.
std::string introducedCall(Entry *cls, int pass, Entry *method, const Signature &signature) {
    std::string procedure;
    if (vektgetatt(method, "namelookup") != nullptr) {
        procedure = formatText(
            "VEKClass_vekFindSMethodOk(((VEKObject *)(void *)vekSelf)->mtab->classObject, vekLId_%s)",
            method->name);
    } else {
        procedure = formatText("VEK_Resolve(vekSelf, %sClassData.%s)", cls->name, method->name);
    }
    // The procedure types take the root type (the class's type is not yet
    // complete here in C++).
    std::string target = formatText("(%s *)(void *)vekSelf", rootType(cls, pass));
    return formatText("static inline %s %s_%s(%s)\n{\n    %s((vekTD_%s_%s) %s)(%s%s%s);\n}\n",
                      signature.returnType.c_str(), cls->name, method->name,
                      signature.parameters.c_str(), signature.returnsValue ? "return " : "",
                      cls->name, method->name, procedure.c_str(), target.c_str(),
                      signature.otherArguments.empty() ? "" : ", ",
                      signature.otherArguments.c_str());
}

std::string member(const char *call, Entry *method, const Signature &signature,
                   const char *selfType) {
    std::string self = formatText("(%s *)(void *)this", selfType);
    return formatText("    %s %s(%s) { %s%s(%s%s%s); }\n", signature.returnType.c_str(),
                      method->name, signature.otherParameters.c_str(),
                      signature.returnsValue ? "return " : "", call, self.c_str(),
                      signature.otherArguments.empty() ? "" : ", ",
                      signature.otherArguments.c_str());
}

}  // namespace

std::string clientCalls(Entry *cls, int pass) {
    std::string calls, members;
    std::set<std::string_view> named;
    for (Entry *method = cls->methodList; method != nullptr; method = method->next) {
        if (!isIntroduced(method, pass) || !named.insert(method->name).second) continue;
        if (const char *collision = collisionWith(cls, method)) {
            std::string call = formatText("%s_%s", cls->name, method->name);
            vektmrierror(sourceFile(cls), method->line, diag::client_call_collides, method->name,
                         cls->name, call.c_str(), collision, static_cast<char *>(nullptr));
            continue;
        }
        Signature signature;
        if (!signatureOf(cls, method, signature)) continue;
        calls += introducedCall(cls, pass, method, signature);
        std::string call = formatText("%s_%s", cls->name, method->name);
        members += member(call.c_str(), method, signature, cls->name);
    }
    // Inherited methods are called as their introducers call them; in C++
    // those of the first parent's chain are members of the base type, the
    // others are given members here.
    if (pass == 0) {
        std::set<Entry *> chain = baseChain(cls);
        for (EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next) {
            Entry *method = cell->entry;
            Entry *introducer = method->introducedBy;
            if (introducer == nullptr || !isIntroduced(method, 0) ||
                !named.insert(method->name).second)
                continue;
            Signature signature;
            if (chain.count(introducer) != 0 || !signatureOf(introducer, method, signature)) {
                calls += formatText("#define %s_%s %s_%s\n", cls->name, method->name,
                                    introducer->name, method->name);
                continue;
            }
            // Not a C++ base: the call converts the object itself.
            std::string call = formatText("%s_%s", introducer->name, method->name);
            calls += formatText(
                "static inline %s %s_%s(%s *vekSelf%s%s)\n{\n    %s%s((%s *)(void *)vekSelf%s%s);\n}\n",
                signature.returnType.c_str(), cls->name, method->name, cls->name,
                signature.otherParameters.empty() ? "" : ", ", signature.otherParameters.c_str(),
                signature.returnsValue ? "return " : "", call.c_str(), introducer->name,
                signature.otherArguments.empty() ? "" : ", ", signature.otherArguments.c_str());
            members += member(call.c_str(), method, signature, introducer->name);
        }
    }
    std::string text;
    if (!calls.empty()) text += "\n" + calls;
    text += formatText("\n#ifdef __cplusplus\nstruct %s : %s {\n%s};\n#endif\n", cls->name,
                       parentType(cls, pass).c_str(), members.c_str());
    return text;
}

std::string clientCreation(Entry *cls, const std::string &className, bool withMetaclass) {
    std::string steps;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        auto *parent = static_cast<Entry *>(cell->entry->fileOrType);
        if (parent == nullptr || vektgetatt(cell->entry, "nolink") != nullptr) continue;
        steps += formatText("        %sClassObject();\n", parent->name);
    }
    if (cls->metaclass != nullptr && vektgetatt(cls->metaclass, "nolink") == nullptr)
        steps += formatText("        %sClassObject();\n", cls->metaclass->name);
    if (withMetaclass)
        steps += formatText("        M_%sNewClass(M_%s_MajorVersion, M_%s_MinorVersion);\n",
                            className.c_str(), className.c_str(), className.c_str());
    const char *meta = metaclassNameOf(cls);
    const char *name = className.c_str();
    return formatText(
        "\n/* The class object, built with its ancestors at the first call, and a new\n"
        "   object of the class, initialized by its default initializer. */\n"
        "static inline %s *%sClassObject(void)\n{\n    if (!_%s) {\n%s        %sNewClass(%s_MajorVersion, "
        "%s_MinorVersion);\n    }\n    return _%s;\n}\n"
        "static inline %s *%sNew(void)\n{\n    return (%s *)(void *)VEKClass_vekNew((VEKClass *)(void "
        "*)%sClassObject());\n}\n",
        meta, name, name, steps.c_str(), name, name, name, name, name, name, name, name);
}

}  // namespace xh
