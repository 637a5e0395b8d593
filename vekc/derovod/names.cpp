#include "emitter.h"

namespace derovod {

bool belongsToPass(Entry *entry, int pass) {
    int carriesClass = vektgetatt(entry, "class") != nullptr ? 1 : 0;
    return carriesClass == pass;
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

const char *procedurePrefix(Entry *method, const PassValues &pass) {
    if (modifier(method, "class") != nullptr)
        return pass.classPrefixValue != nullptr ? pass.classPrefixValue : "";
    return pass.externalPrefix.c_str();
}

std::string applyStubName(Entry *method) {
    if (state.settings.noApplyStubs) return "NULL";
    if (const char *apply = modifier(method, "apply")) {
        if (hasNoValue(apply)) {
            Entry *introducer = method->introducedBy;
            const char *file =
                introducer != nullptr ? static_cast<const char *>(introducer->fileOrType) : vektfilePath;
            vektmrifatal(file, method->line, 24);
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
