// The C text of each declaration the usage headers carry.
#include "compiler/frontend/c_declarations.h"

#include <climits>

#include "compiler/services/builder.h"

namespace vekc::front {

namespace {

// For `Square` the guard is "VEK_Square_type". Constants use it too, although they are not types.
std::string typeGuard(const std::string &cName) { return "VEK_" + cName + "_type"; }

}  // namespace

std::string cStringLiteral(std::string_view text, ControlEscapes escapes) {
    std::string literal = "\"";
    for (char c : text) {
        // Plain `char` may be signed. Without the cast, a byte from 0x80 up could be negative,
        // pass the `< 0x20` test and index `digits` out of range.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (escapes == ControlEscapes::named && (c == '\n' || c == '\t' || c == '\r')) {
            literal += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "01234567";
            // Writes three octal digits each time, so a digit that follows in the text cannot be
            // read as part of the escape. Byte 10 gives 0, 1 and 2, hence `\012`; byte 0x7f gives
            // `\177`.
            literal += {'\\', digits[byte >> 6], digits[(byte >> 3) & 7], digits[byte & 7]};
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

// A declaration whose file is one of the base files is dropped and false returned. The names are
// compared exactly, so both must be spelled alike.
bool CDeclarations::add(const SourceLocation &location, const std::string &guard,
                        const std::string &text) {
    for (const std::string &base : baseFiles_)
        if (base == location.file) return false;
    addCDeclaration(guard, text);
    return true;
}

// Both languages share one text under one guard. For `Square` with parent type `Shape`, C sees
// `typedef Shape Square;` and C++ sees `struct Square;`.
void CDeclarations::interfaceType(const SourceLocation &location, const std::string &cName,
                                  const std::string &parentType) {
    // In C++ the class is a type of its own, which its usage header
    // defines (derived from the parent's type, with the methods as members).
    add(location, typeGuard(cName),
        "#ifdef __cplusplus\nstruct " + cName + ";\n#else\ntypedef " + parentType + " " + cName +
            ";\n#endif\n");
}

void CDeclarations::typeDefinition(const SourceLocation &location, const TypeInfo &type,
                                   const std::string &cName, const std::string &bounds) {
    add(location, typeGuard(cName), "typedef " + plainDeclaration(type, cName, bounds) + ";\n");
}

void CDeclarations::aggregate(const SourceLocation &location, const std::string &cName,
                              const TypeInfo *discriminator,
                              const std::vector<std::string> &fields) {
    std::string text = "typedef struct " + cName + " {\n";
    if (discriminator) {
        text += "    " + plainDeclaration(*discriminator, "_d", "") + ";\n";
        // A union without fields is left out, since C has no empty union; the discriminator alone
        // keeps the structure from being empty.
        if (!fields.empty()) {
            text += "    union {\n";
            for (const std::string &field : fields) text += "        " + field + ";\n";
            text += "    } _u;\n";
        }
    } else {
        for (const std::string &field : fields) text += "    " + field + ";\n";
        if (fields.empty()) text += "    char _reserved;  /* C has no empty structure */\n";
    }
    add(location, typeGuard(cName), text + "} " + cName + ";\n");
}

void CDeclarations::enumeration(const SourceLocation &location, const std::string &cName,
                                const std::vector<std::string> &enumeratorCNames) {
    std::string text = "typedef enum " + cName + " {";
    // The comma goes before each enumerator but the first, so none trails the last one, which
    // older C does not accept.
    for (std::size_t i = 0; i < enumeratorCNames.size(); ++i)
        text += (i == 0 ? "\n    " : ",\n    ") + enumeratorCNames[i];
    add(location, typeGuard(cName), text + "\n} " + cName + ";\n");
}

void CDeclarations::constant(const SourceLocation &location, const std::string &cName,
                             std::optional<long long> value, const syntax::Expression &expression) {
    std::string text;
    if (value) {
        text = std::to_string(*value);
        // The suffix must be added before the parentheses: -3000000000 becomes `(-3000000000LL)`.
        // The parentheses keep a negative value one operand wherever the macro is expanded.
        if (*value < INT_MIN || *value > INT_MAX) text += "LL";
        if (*value < 0) text = "(" + text + ")";
    } else if (expression.kind == syntax::Expression::Kind::string) {
        text = cStringLiteral(expression.text, ControlEscapes::octal);
    } else if (expression.kind == syntax::Expression::Kind::floating) {
        text = expression.text;
    } else {
        // An expression of another kind without an integer value gets no macro, and nothing is
        // reported here.
        return;
    }
    add(location, typeGuard(cName), "#define " + cName + " " + text + "\n");
}

// The guard comes from the sequence type's own text, so each use of the same sequence has the same
// guard. The `*` is passed as part of the declared name, which makes `_buffer` a pointer to the
// element type.
bool CDeclarations::sequence(const SourceLocation &location, const TypeInfo &sequence,
                             const TypeInfo &element) {
    return add(location, sequence.text + "_defined",
               "typedef struct " + sequence.text +
                   " {\n    unsigned long _maximum;\n    unsigned long _length;\n    " +
                   plainDeclaration(element, "*_buffer", "") + ";\n} " + sequence.text + ";\n");
}

}  // namespace vekc::front
