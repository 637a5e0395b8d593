// Helpers the sections share: pass membership, the names of stubs and
// prefixed procedures, and the texts that quote or scope a name.
#include "emitter.h"

namespace derovod {

bool belongsToPass(Entry *entry, int passNumber) {
    int carriesClass = vektgetatt(entry, "class") != nullptr ? 1 : 0;
    return carriesClass == passNumber;
}

const char *classSourceFile(const Entry *cls) {
    if (cls != nullptr && cls->fileOrType != nullptr) return static_cast<const char *>(cls->fileOrType);
    return vektfilePath;
}

const char *writtenModifierValue(Entry *entry, const char *name, Entry *cls, int line,
                                 bool report) {
    const char *value = modifier(entry, name);
    if (!hasNoValue(value)) return value;
    // Without a value the modifier would put a control byte into the header.
    if (report) vektmrierror(classSourceFile(cls), line, 230, name, static_cast<char *>(nullptr));
    return nullptr;
}

std::string scopedName(ServicePool &buffers, Entry *entry) {
    if (entry->qualifiedName == nullptr) return entry->name != nullptr ? entry->name : "";
    ServiceBuffer buffer(buffers);
    const char *joined = vektsatos(entry->qualifiedName, "::", buffer);
    std::string_view scoped = joined != nullptr ? joined : "";
    // The joined name starts with the global scope's "::".
    if (scoped.substr(0, 2) == "::") scoped.remove_prefix(2);
    return std::string(scoped);
}

std::string classPrefixedName(const char *leading, const char *trailing) {
    return formatText("%s%s%s", leading, vektclassPrefix ? vektclassPrefix : "", trailing);
}

std::string quoteString(const char *text) {
    if (text[0] == '"') return text;
    std::string quoted = "\"";
    for (const char *c = text; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        // A control byte would break the literal or the line it stands on.
        if (byte == '\n')
            quoted += "\\n";
        else if (byte == '\t')
            quoted += "\\t";
        else if (byte == '\r')
            quoted += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
            quoted += formatText("\\%03o", static_cast<unsigned>(byte));
        else {
            if (*c == '"' || *c == '\\') quoted += '\\';
            quoted += *c;
        }
    }
    quoted += '"';
    return quoted;
}

const char *procedurePrefix(Entry *method, const Pass &pass) {
    if (modifier(method, "class") != nullptr)
        return pass.classPrefixValue != nullptr ? pass.classPrefixValue : "";
    return pass.externalPrefix.c_str();
}

std::string applyStubName(Entry *method, const Pass &pass) {
    if (pass.settings.noApplyStubs) return "NULL";
    if (const char *apply = modifier(method, "apply")) {
        if (hasNoValue(apply)) {
            vektmrifatal(classSourceFile(method->introducedBy), method->line, 24);
            vektcleanFilesFatal(-1);
        }
        return apply;
    }
    if (const char *generate = modifier(method, "generateapply")) {
        if (!hasNoValue(generate)) return generate;
        return classPrefixedName("vekGAP_", method->name);
    }
    return classPrefixedName("vekAP_", method->name);
}

}  // namespace derovod
