// Declarations, identifiers, redispatch stubs and stub records of the pass's new methods.
#include <cstring>

#include "derovod/emitter.h"

namespace derovod {

namespace {

constexpr int floatMapSize = 13;

const char *implicitArguments(Entry *method) {
    const char *text = vektimplicitArgs(method);
    return text != nullptr ? text : "";
}

// What the templates of one method share, each formed once.
struct NewMethodTexts {
    Entry *method;
    const char *implicitArguments;  // ",ev" for the implicit argument ev
    const char *argumentNames;      // "a,b" for the explicit arguments a and b
    bool namelookup;
};

// The method's declarator, formed in `buffer`, which it stays in.
const char *prototype(ServiceBuffer &buffer, Entry *method, const char *prefix) {
    const char *text = vektprefixedPrototype(buffer, method, ",\n\t\t", 0, prefix);
    return text != nullptr ? text : "";
}

void writeNameIdentifier(HeaderWriter &out, const NewMethodTexts &texts) {
    const char *name = texts.method->name;
    if (texts.namelookup)
        out.write("#ifndef vekMN_%s_defined\n"
                  "#define vekMN_%s_defined\n"
                  "#define vekId_%s vekLId_%s\n"
                  "#endif  /* vekMN_%s_defined */\n",
                  name, name, name, name, name);
    else
        out.write("#ifndef vekMN_%s_defined\n"
                  "#define vekMN_%s_defined\n"
                  "static char *vekMN_%s = \"%s\";\n"
                  "static vekId vekId_%s = &vekMN_%s;\n"
                  "#endif  /* vekMN_%s_defined */\n",
                  name, name, name, name, name, name, name);
}

// The method's "descriptor" as a literal. Without one (the front end always
// attaches it) the scoped name of the method stands in.
std::string descriptorLiteral(Pass &pass, const MethodFacts &facts) {
    Entry *method = facts.entry;
    const char *descriptor = facts.descriptor;
    if (hasNoValue(descriptor)) {
        vektmrierror(classSourceFile(pass.cls), method->line, diag::modifier_needs_value,
                     "descriptor", static_cast<char *>(nullptr));
        descriptor = nullptr;
    }
    if (descriptor != nullptr) return quoteString(descriptor);

    Entry *introducer = method->introducedBy != nullptr ? method->introducedBy : pass.cls;
    std::string scope =
        introducer->qualifiedName != nullptr ? scopedName(pass.buffers, introducer) : "";
    scope += "::";
    scope += method->name;
    return quoteString(scope.c_str());
}

void writeDescriptor(HeaderWriter &out, Pass &pass, const MethodFacts &method) {
    const char *name = method.name;
    std::string literal = descriptorLiteral(pass, method);
    out.write("#ifndef vekDS_%s_defined\n"
              "#define vekDS_%s_defined\n"
              "static char *vekDS_%s = %s;\n"
              "static vekId vekDI_%s = &vekDS_%s;\n"
              "#endif  /* vekDS_%s_defined */\n",
              name, name, name, literal.c_str(), name, name, name);
}

void writeRedispatchStub(HeaderWriter &out, ServiceBuffer &buffer, const NewMethodTexts &texts,
                         const char *stubPrefix) {
    Entry *method = texts.method;
    out.write("static %s\n{\n", prototype(buffer, method, stubPrefix));
    bool returnsNothing = vektisvoid(method->returnType, method->returnTypeText) != 0;
    if (returnsNothing)
        out.write("\tvoid* __retVal;\n\n");
    else
        out.write("\t%s __retVal;\n\n", method->returnTypeText);
    out.write("\tvekSelf->vekDispatch((void **)&__retVal, vekId_%s, vekSelf %s\n", method->name,
              texts.implicitArguments);
    // ",a,b)" for the explicit arguments a and b; ")" without any.
    const char *names = texts.argumentNames;
    out.write("\t\t%s%s);\n", names[0] == '\0' ? "" : ",", names);
    if (!returnsNothing) out.write("\treturn __retVal;\n");
    out.write("}\n");
}

// How the kernel's stubs return the method's result: the call type of its
// method information, to which a float map adds 1.
enum ReturnKind : int {
    returnsWord = 0,
    returnsFloat = 2,
    returnsDouble = 4,
    returnsStruct = 8,
    returnsByte = 10,
    returnsHalfWord = 12,
    returnsSmallStructInRegisters = 14,  // "ppc": a structure of at most 8 bytes
};

ReturnKind returnKindOf(const Pass &pass, Entry *method) {
    constexpr int registerStructSize = 8;
    bool ppc = pass.settings.ppcTarget;
    if (vektreturnsStruct(method) != 0)
        return ppc && vekttcSize(method->typeCode, 0) <= registerStructSize
                   ? returnsSmallStructInRegisters
                   : returnsStruct;
    int size = vekttcSize(method->typeCode, 0);
    if (size == 1) return returnsByte;
    if (size == 2) return returnsHalfWord;
    int kind = vekttcKind(method->typeCode, 0);
    if (kind == typeFloat) return returnsFloat;
    if (kind == typeDouble) return returnsDouble;
    return returnsWord;
}

bool passedAsPointer(int kind) {
    return kind == typeStruct || kind == typeUnion || kind == typeString || kind == typeSequence ||
           kind == typeArray;
}

struct StubInformation {
    int callType = 0;
    int argumentBlockSize = 4;  // the target object
    int floatMap[floatMapSize] = {};
    int floatCount = 0;
};

StubInformation stubInformation(const Pass &pass, const NewMethodTexts &texts) {
    Entry *method = texts.method;
    StubInformation info;
    for (const char *c = texts.implicitArguments; *c != '\0'; ++c)
        if (*c == ',') info.argumentBlockSize += 4;

    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next) {
        int kind = vekttcKind(argument->typeCode, 0);
        bool in = argument->argMode == 1;
        // Floating arguments passed by value are marked by their offset; a
        // float by its offset plus 1.
        if (in && kind == typeDouble && info.floatCount < floatMapSize)
            info.floatMap[info.floatCount++] = info.argumentBlockSize;
        if (in && kind == typeFloat && info.floatCount < floatMapSize)
            info.floatMap[info.floatCount++] = info.argumentBlockSize + 1;
        info.argumentBlockSize += passedAsPointer(kind) ? 4 : vekttcSize(argument->typeCode, 0);
        info.argumentBlockSize = (info.argumentBlockSize + 3) / 4 * 4;
    }

    info.callType = returnKindOf(pass, method);
    if (info.floatCount > 0) {
        info.floatMap[info.floatCount - 1] += 2;  // the end mark
        info.callType += 1;
    }
    return info;
}

void writeMethodStubInformation(HeaderWriter &out, const Pass &pass, const NewMethodTexts &texts,
                                const char *classPrefix) {
    StubInformation info = stubInformation(pass, texts);
    const char *name = texts.method->name;

    if (info.floatCount > 0) {
        const int *map = info.floatMap;
        static_assert(floatMapSize == 13, "the template writes every entry of the map");
        out.write("\nstatic vekFloatMap %s%sFloatMap = {\n"
                  "%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, };\n",
                  classPrefix, name, map[0], map[1], map[2], map[3], map[4], map[5], map[6], map[7],
                  map[8], map[9], map[10], map[11], map[12]);
    }

    // The kernel's default stubs serve a word result and up to 20 bytes of arguments.
    constexpr int defaultStubArgumentBytes = 20;
    if (!pass.settings.noVaDefault && info.callType == returnsWord &&
        info.argumentBlockSize <= defaultStubArgumentBytes) {
        out.write("#define %s%s_vekApRdDefault\n", classPrefix, name);
        return;
    }

    bool hasFloatMap = info.floatCount > 0;
    out.write("\nstatic vekMethodInfo %s%sMethodInfo = {%d, %d, %s%s%s%s};\n"
              "\nstatic vekApRdInfo %s%sStubs = {0, 0, &%s%sMethodInfo};\n",
              classPrefix, name, info.callType, info.argumentBlockSize, hasFloatMap ? "&" : "",
              hasFloatMap ? classPrefix : "", hasFloatMap ? name : "",
              hasFloatMap ? "FloatMap" : "0", classPrefix, name, classPrefix, name);
}

void writeOidlStubRecord(HeaderWriter &out, const Pass &pass, Entry *method) {
    if (pass.settings.noRedispatchStubs || vektreturnsStruct(method) == 0) return;
    std::string applyStub = applyStubName(method, pass);
    // The redispatch stub by the name it is declared with: "vekRD_", the
    // compiler's class prefix and the method name.
    out.write("\nstatic vekApRdInfo %sStubs = \n", method->name);
    out.write("{(vekMethodProc *)vekRD_%s%s,\n (vekMethodProc *)%s, 0};\n", compilerClassPrefix(),
              method->name, applyStub.c_str());
}

// The texts every new method's section needs, formed once for the section.
struct NewMethodSection {
    HeaderWriter &out;
    Pass &pass;
    // Scratch buffers for the compiler's text services: one holds the
    // method's argument names while the other forms its declarators.
    ServiceBuffer declarators;
    ServiceBuffer argumentNames;
    const char *classPrefix = compilerClassPrefix();
    std::string redispatchPrefix = classPrefixedName("vekRD_", "");
};

void writeNewMethod(NewMethodSection &section, const MethodFacts &facts) {
    HeaderWriter &out = section.out;
    Pass &pass = section.pass;
    ServiceBuffer &buffer = section.declarators;
    Entry *method = facts.entry;
    bool isProcedure = facts.carries(MethodFacts::procedure);
    bool namelookup = !isProcedure && facts.carries(MethodFacts::namelookup);
    if (isProcedure)
        out.comment("New Direct call procedure: %s", method->name);
    else if (namelookup)
        out.comment("New Name Lookup Method: %s", method->name);
    else
        out.comment("New Method: %s", method->name);

    const char *names = vektshortArgList(section.argumentNames, method, ",", 0, 0);
    const char *declarator = prototype(buffer, method, procedurePrefix(facts, pass));

    if (isProcedure) {
        if (facts.carries(MethodFacts::noself)) {
            // The self parameter is taken out of the buffer's text in place.
            if (declarator != buffer.text()) std::strcpy(buffer.text(), declarator);
            declarator = vektrmSelf(buffer);
            if (declarator == nullptr) declarator = "";
        }
        out.write("%s %s;\n", "VEK_Scope", declarator);
        return;
    }

    out.write("%s %s;\n", "VEK_Scope", declarator);
    NewMethodTexts texts{method, implicitArguments(method), names != nullptr ? names : "",
                         namelookup};
    writeNameIdentifier(out, texts);
    if (!pass.settings.noDescriptors) writeDescriptor(out, pass, facts);
    if (!pass.settings.noRedispatchStubs)
        writeRedispatchStub(out, buffer, texts, section.redispatchPrefix.c_str());
    if (pass.settings.oidlSource || pass.settings.noTypeCodes)
        writeOidlStubRecord(out, pass, method);
    else
        writeMethodStubInformation(out, pass, texts, section.classPrefix);
}

}  // namespace

void writeNewMethods(HeaderWriter &out, Pass &pass) {
    NewMethodSection section{out, pass, ServiceBuffer(pass.buffers), ServiceBuffer(pass.buffers)};
    forEachNewMethod(pass, [&](const MethodFacts &method) { writeNewMethod(section, method); });
}

}  // namespace derovod
