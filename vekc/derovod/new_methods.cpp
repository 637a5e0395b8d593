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

// ",a,b)" for the explicit arguments a and b; ")" without any.
std::string argumentTail(ServiceBuffer &buffer, Entry *method) {
    const char *listed = vektshortArgList(buffer, method, ",", 0, 0);
    std::string names = listed != nullptr ? listed : "";
    return formatText("%s%s)", names.empty() ? "" : ",", names.c_str());
}

std::string prototype(ServiceBuffer &buffer, Entry *method, const char *prefix) {
    const char *text = vektprefixedPrototype(buffer, method, ",\n\t\t", 0, prefix);
    return text != nullptr ? text : "";
}

std::string withoutSelf(ServiceBuffer &buffer, const std::string &declarator) {
    // The declarator came out of a buffer of the same size, so it fits.
    std::memcpy(buffer.text(), declarator.c_str(), declarator.size() + 1);
    const char *text = vektrmSelf(buffer);
    return text != nullptr ? text : "";
}

void writeNameIdentifier(HeaderWriter &out, Entry *method) {
    const char *name = method->name;
    out.write("#ifndef vekMN_%s_defined\n", name);
    out.write("#define vekMN_%s_defined\n", name);
    if (modifier(method, "namelookup") != nullptr) {
        out.write("#define vekId_%s vekLId_%s\n", name, name);
    } else {
        out.write("static char *vekMN_%s = \"%s\";\n", name, name);
        out.write("static vekId vekId_%s = &vekMN_%s;\n", name, name);
    }
    out.write("#endif  /* vekMN_%s_defined */\n", name);
}

// The method's "descriptor" as a literal. Without one (the front end always
// attaches it) the scoped name of the method stands in.
std::string descriptorLiteral(Pass &pass, Entry *method) {
    const char *descriptor = vektgetAtt(method->modifierList, "descriptor", 0);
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

void writeDescriptor(HeaderWriter &out, Pass &pass, Entry *method) {
    const char *name = method->name;
    std::string literal = descriptorLiteral(pass, method);
    out.write("#ifndef vekDS_%s_defined\n", name);
    out.write("#define vekDS_%s_defined\n", name);
    out.write("static char *vekDS_%s = %s;\n", name, literal.c_str());
    out.write("static vekId vekDI_%s = &vekDS_%s;\n", name, name);
    out.write("#endif  /* vekDS_%s_defined */\n", name);
}

void writeRedispatchStub(HeaderWriter &out, ServiceBuffer &buffer, Entry *method,
                         const std::string &tail) {
    std::string stubPrefix = classPrefixedName("vekRD_", "");
    std::string declarator = prototype(buffer, method, stubPrefix.c_str());
    out.write("static %s\n{\n", declarator.c_str());
    bool returnsNothing = vektisvoid(method->returnType, method->returnTypeText) != 0;
    if (returnsNothing)
        out.write("\tvoid* __retVal;\n\n");
    else
        out.write("\t%s __retVal;\n\n", method->returnTypeText);
    out.write("\tvekSelf->vekDispatch((void **)&__retVal, vekId_%s, vekSelf %s\n", method->name,
              implicitArguments(method));
    out.write("\t\t%s;\n", tail.c_str());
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

StubInformation stubInformation(const Pass &pass, Entry *method) {
    StubInformation info;
    for (const char *c = implicitArguments(method); *c != '\0'; ++c)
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

void writeMethodStubInformation(HeaderWriter &out, const Pass &pass, Entry *method) {
    StubInformation info = stubInformation(pass, method);
    std::string prefixed = classPrefixedName("", method->name);

    if (info.floatCount > 0) {
        out.write("\nstatic vekFloatMap %sFloatMap = {\n", prefixed.c_str());
        for (int entry : info.floatMap) out.write("%d, ", entry);
        out.write("};\n");
    }

    // The kernel's default stubs serve a word result and up to 20 bytes of arguments.
    constexpr int defaultStubArgumentBytes = 20;
    if (!pass.settings.noVaDefault && info.callType == returnsWord &&
        info.argumentBlockSize <= defaultStubArgumentBytes) {
        out.write("#define %s_vekApRdDefault\n", prefixed.c_str());
        return;
    }

    bool hasFloatMap = info.floatCount > 0;
    out.write("\nstatic vekMethodInfo %sMethodInfo = {%d, %d, %s%s%s};\n", prefixed.c_str(),
              info.callType, info.argumentBlockSize, hasFloatMap ? "&" : "",
              hasFloatMap ? prefixed.c_str() : "", hasFloatMap ? "FloatMap" : "0");
    out.write("\nstatic vekApRdInfo %sStubs = {0, 0, &%sMethodInfo};\n", prefixed.c_str(),
              prefixed.c_str());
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

void writeNewMethod(HeaderWriter &out, ServiceBuffer &buffer, Pass &pass, Entry *method) {
    bool isProcedure = modifier(method, "procedure") != nullptr;
    if (isProcedure)
        out.comment("New Direct call procedure: %s", method->name);
    else if (modifier(method, "namelookup") != nullptr)
        out.comment("New Name Lookup Method: %s", method->name);
    else
        out.comment("New Method: %s", method->name);

    std::string tail = argumentTail(buffer, method);
    std::string declarator = prototype(buffer, method, procedurePrefix(method, pass));

    if (isProcedure) {
        if (modifier(method, "noself") != nullptr) declarator = withoutSelf(buffer, declarator);
        out.write("%s %s;\n", "VEK_Scope", declarator.c_str());
        return;
    }

    out.write("%s %s;\n", "VEK_Scope", declarator.c_str());
    writeNameIdentifier(out, method);
    if (!pass.settings.noDescriptors) writeDescriptor(out, pass, method);
    if (!pass.settings.noRedispatchStubs) writeRedispatchStub(out, buffer, method, tail);
    if (pass.settings.oidlSource || vektgetgatt("notc") != 0)
        writeOidlStubRecord(out, pass, method);
    else
        writeMethodStubInformation(out, pass, method);
}

}  // namespace

void writeNewMethods(HeaderWriter &out, Pass &pass) {
    // One scratch buffer for the compiler's text services; every text is
    // copied out of it before the next service call.
    ServiceBuffer buffer(pass.buffers);
    forEachNewMethod(pass, [&](Entry *method) { writeNewMethod(out, buffer, pass, method); });
}

}  // namespace derovod
