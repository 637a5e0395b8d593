// Text services: comment blocks, pass-through text, guards, prototypes,
// argument lists and small string helpers.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "compiler/services/identifier_characters.h"
#include "compiler/services/records_internal.h"

namespace vekc::internal {

namespace {

// A text too long for a caller buffer is reported, and the buffer left empty.
char *reportTooLong(char *buffer, const char *subject) {
    report(Severity::error, vektfilePath, 0, 0, diag::text_too_long,
           {subject != nullptr ? subject : ""});
    buffer[0] = '\0';
    return buffer;
}

}  // namespace

char *fillBuffer(char *buffer, const std::string &text, const char *subject) {
    if (text.size() >= VEKT_TEXT_BUFFER_SIZE) return reportTooLong(buffer, subject);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

std::size_t findIdentifier(std::string_view text, std::string_view name) {
    if (name.empty()) return std::string_view::npos;
    for (std::size_t at = text.find(name); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        bool startsWord = at == 0 || !isIdentifierCharacter(text[at - 1]);
        std::size_t end = at + name.size();
        bool endsWord = end == text.size() || !isIdentifierCharacter(text[end]);
        if (startsWord && endsWord) return at;
    }
    return std::string_view::npos;
}

}  // namespace vekc::internal

using namespace vekc;
using namespace vekc::internal;

namespace {

std::string trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return "";
    std::size_t last = text.find_last_not_of(" \t\n");
    return std::string(text.substr(first, last - first + 1));
}

// A text formed in a caller buffer of VEKT_TEXT_BUFFER_SIZE bytes; one too
// long for it is reported as fillBuffer reports it.
class BufferText {
public:
    explicit BufferText(char *buffer) : buffer_(buffer) {}
    void append(std::string_view text) {
        if (used_ + text.size() < VEKT_TEXT_BUFFER_SIZE)
            std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    char *finish(const char *subject) {
        if (used_ >= VEKT_TEXT_BUFFER_SIZE) return reportTooLong(buffer_, subject);
        buffer_[used_] = '\0';
        return buffer_;
    }

private:
    char *buffer_;
    std::size_t used_ = 0;
};

// The name the class goes by for its own self parameter: the class, or in
// the metaclass pass the metaclass it stands for.
const char *selfTypeName(Entry *cls) {
    if (cls == nullptr) return "VEKObject";
    EntryExtra &extra = extraOf(cls);
    if (extra.ownName == nullptr) return cls->name;
    return extra.presentingMeta ? metaclassNameOf(cls) : extra.ownName;
}

Entry *owningClass(Entry *method) {
    Entry *owner = ownerOf(method);
    return owner != nullptr ? owner : method->introducedBy;
}

// Implicit then explicit parameter declarations of the method.
template <class Visit>
void forEachParameterDeclaration(Entry *method, Visit &&visit) {
    for (const char *declaration : implicitArgumentsOf(method).declarations) visit(declaration);
    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next)
        visit(argument->declaration != nullptr ? argument->declaration : "");
}

// Prototypes are formed once per method of every class: straight into the
// caller's buffer, so forming one allocates nothing.
char *prototype(char *buffer, Entry *method, const char *separator, const char *prefix) {
    BufferText text(buffer);
    Entry *owner = owningClass(method);
    text.append(method->returnTypeText != nullptr ? method->returnTypeText : "void");
    text.append(" VEKLINK ");
    if (prefix != nullptr) text.append(prefix);
    text.append(method->name);
    text.append("(");
    text.append(owner != nullptr ? owner->name : "VEKObject");
    text.append(" *vekSelf");
    forEachParameterDeclaration(method, [&](const char *declaration) {
        text.append(separator);
        text.append(declaration);
    });
    text.append(")");
    return text.finish(method->name);
}

// A parameter as a variable taken from a va_list: an array parameter
// decays to a pointer to its element, as the caller passes it.
struct VarargDeclaration {
    std::string declaration;
    std::string type;
};

// Where the declarator's name stands: the occurrence followed by an array
// bound, else the last one ("struct v v" names its tag first).
std::size_t findDeclarator(std::string_view declaration, std::string_view name) {
    std::size_t last = std::string_view::npos;
    for (std::size_t from = 0; from <= declaration.size();) {
        std::size_t at = findIdentifier(declaration.substr(from), name);
        if (at == std::string_view::npos) break;
        at += from;
        std::size_t bound = declaration.find_first_not_of(" \t", at + name.size());
        if (bound != std::string_view::npos && declaration[bound] == '[') return at;
        last = at;
        from = at + name.size();
    }
    return last;
}

VarargDeclaration varargDeclaration(std::string_view declaration, std::string_view name) {
    std::size_t at = findDeclarator(declaration, name);
    if (at == std::string_view::npos) return {std::string(declaration), std::string(declaration)};
    std::string before(declaration.substr(0, at));
    std::string_view after = declaration.substr(at + name.size());
    std::size_t bound = after.find_first_not_of(" \t");
    if (bound != std::string_view::npos && after[bound] == '[') {
        std::size_t close = after.find(']', bound);
        std::string rest(close == std::string_view::npos ? std::string_view()
                                                         : after.substr(close + 1));
        if (trimmed(rest).empty()) {
            // One dimension: a plain pointer (parentheses would draw warnings).
            std::string element = trimmed(before);
            return {element + " *" + std::string(name), element + " *"};
        }
        return {before + "(*" + std::string(name) + ")" + rest, before + "(*)" + rest};
    }
    std::string type = trimmed(before + std::string(after));
    return {std::string(declaration), type};
}

// Types that a variable argument list carries promoted.
const char *promotedType(const TypeCode *type) {
    if (type == nullptr) return nullptr;
    switch (type->kind) {
    case typeShort:
    case typeUnsignedShort:
    case typeBoolean:
    case typeChar:
    case typeOctet:
        return "int";
    case typeFloat:
        return "double";
    default:
        return nullptr;
    }
}

// Whether every conversion of the format is a plain %s (or a %%): the
// comments' formats are, and are filled without the general formatter.
bool textsOnly(const char *format) {
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(c + 2, '%'))
        if (c[1] != 's' && c[1] != '%') return false;
    return true;
}

// Fills such a format into `text` (of `size` bytes) as vsnprintf would:
// the length of the whole, of which what fits is written and ended.
int fillTexts(char *text, std::size_t size, const char *format, va_list arguments) {
    std::size_t length = 0;
    auto put = [&](const char *part, std::size_t count) {
        if (length < size) std::memcpy(text + length, part, std::min(count, size - 1 - length));
        length += count;
    };
    const char *literal = format;
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(literal, '%')) {
        put(literal, static_cast<std::size_t>(c - literal));
        if (c[1] == '%') {
            put("%", 1);
        } else {
            const char *argument = va_arg(arguments, const char *);
            if (argument == nullptr) argument = "(null)";
            put(argument, std::strlen(argument));
        }
        literal = c + 2;
    }
    put(literal, std::strlen(literal));
    text[std::min(length, size - 1)] = '\0';
    return static_cast<int>(length);
}

// The most bytes the comment block of `text` takes, its NUL too: a line of
// the text gains at most four (" * " and its newline), the block eight.
std::size_t commentBlockBound(std::string_view text) { return 4 * text.size() + 16; }

// Writes the comment block of `text` into `block` (commentBlockBound bytes):
// "/*", each line after " * " (an empty one after " *"), " */"; a last
// newline ends the last line. Returns its length.
std::size_t frameComment(std::string_view text, char *block) {
    char *out = block;
    auto put = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    put("/*\n");
    std::string_view rest = text;
    while (true) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end == std::string_view::npos && line.empty() && rest.data() != text.data()) break;
        put(line.empty() ? " *\n" : " * ");
        if (!line.empty()) {
            put(line);
            put("\n");
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    put(" */\n");
    return static_cast<std::size_t>(out - block);
}

}  // namespace

extern "C" {

void vektfullComment(FILE *stream, const char *format, ...) {
    // Nearly every comment is a line or a few: formed and framed on the
    // stack, and written in one call.
    char shortText[512];
    std::string longText;
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = textsOnly(format) ? fillTexts(shortText, sizeof shortText, format, arguments)
                                   : std::vsnprintf(shortText, sizeof shortText, format, arguments);
    va_end(arguments);
    std::string_view text;
    if (length >= static_cast<int>(sizeof shortText)) {
        longText.resize(static_cast<std::size_t>(length));
        std::vsnprintf(longText.data(), longText.size() + 1, format, again);
        text = longText;
    } else if (length > 0) {
        text = std::string_view(shortText, static_cast<std::size_t>(length));
    }
    va_end(again);

    char shortBlock[2 * sizeof shortText];
    std::string longBlock;
    char *block = shortBlock;
    if (commentBlockBound(text) > sizeof shortBlock) {
        longBlock.resize(commentBlockBound(text));
        block = longBlock.data();
    }
    // Written as a C string, as the text was formatted: a NUL ends it.
    block[frameComment(text, block)] = '\0';
    std::fputs(block, stream);
}

int vektemitPassthru(FILE *stream, Entry *cls, const char *key, int, const char *position) {
    if (cls == nullptr || key == nullptr || position == nullptr) return 0;
    bool after;
    if (std::strcmp(position, "after") == 0)
        after = true;
    else if (std::strcmp(position, "!after") == 0)
        after = false;
    else
        return 0;
    const auto &blocks = extraOf(cls).passthru;
    auto found = blocks.find({key, after});
    if (found == blocks.end()) return 0;
    std::fputs(found->second.c_str(), stream);
    if (found->second.empty() || found->second.back() != '\n') std::fputc('\n', stream);
    return 1;
}

char *vektincludeOnce(Entry *cls, const char *kind, char *buffer) {
    std::string guard = std::string("VEK_") + cls->name + "_" + (kind != nullptr ? kind : "");
    for (char &c : guard)
        if (!isIdentifierCharacter(c)) c = '_';
    return fillBuffer(buffer, guard, cls->name);
}

void vektgenAttStubs(FILE *, Entry *, const char *, const char *) {
    // Attribute accessors are written by the class implementer; no stubs.
}

void vektdeclareIdlVarargs(FILE *stream, Entry *method) {
    const ImplicitArguments &implicit = implicitArgumentsOf(method);
    for (std::size_t i = 0; i < implicit.declarations.size(); ++i) {
        std::string_view name = i < implicit.names.size() ? implicit.names[i] : "";
        VarargDeclaration variable = varargDeclaration(implicit.declarations[i], name);
        std::fprintf(stream, "\t%s = va_arg(__ap, %s);\n", variable.declaration.c_str(),
                     variable.type.c_str());
    }
    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next) {
        VarargDeclaration variable = varargDeclaration(
            argument->declaration != nullptr ? argument->declaration : "", argument->name);
        bool isArray =
            variable.declaration != (argument->declaration != nullptr ? argument->declaration : "");
        // Only a value passed in is promoted; an out or inout argument is
        // passed as a pointer, which va_arg reads as it is.
        bool byValue = argument->argMode == 1;
        const char *promoted =
            isArray || !byValue ? nullptr : promotedType(typeOf(argument->compilerWord32));
        if (promoted != nullptr)
            std::fprintf(stream, "\t%s = (%s) va_arg(__ap, %s);\n", variable.declaration.c_str(),
                         variable.type.c_str(), promoted);
        else
            std::fprintf(stream, "\t%s = va_arg(__ap, %s);\n", variable.declaration.c_str(),
                         variable.type.c_str());
    }
}

char *vektprefixedPrototype(char *buffer, Entry *method, const char *separator, int,
                            const char *prefix) {
    return prototype(buffer, method, separator != nullptr ? separator : ", ", prefix);
}

char *vektfullPrototype(char *buffer, Entry *method, const char *separator, int) {
    return prototype(buffer, method, separator != nullptr ? separator : ", ", "");
}

char *vektshortArgList(char *buffer, Entry *method, const char *separator, int, int withImplicit) {
    std::string_view between = separator != nullptr ? separator : ",";
    BufferText names(buffer);
    bool first = true;
    auto add = [&](std::string_view name) {
        if (!first) names.append(between);
        names.append(name);
        first = false;
    };
    if (withImplicit) {
        add("vekSelf");
        for (const char *name : implicitArgumentsOf(method).names) add(name);
    }
    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next)
        add(argument->name);
    return names.finish(method->name);
}

char *vektfullTypedef(char *buffer, Entry *cls, Entry *method) {
    BufferText text(buffer);
    text.append(method->returnTypeText != nullptr ? method->returnTypeText : "void");
    text.append(" (VEKLINK *vekTD_");
    text.append(cls->name);
    text.append("_");
    text.append(method->name);
    text.append(")(");
    text.append(selfTypeName(cls));
    text.append(" *vekSelf");
    forEachParameterDeclaration(method, [&](const char *declaration) {
        text.append(", ");
        text.append(declaration);
    });
    text.append(")");
    return text.finish(method->name);
}

char *vektrmSelf(char *buffer) {
    std::string text = buffer;
    std::size_t open = text.find('(');
    if (open == std::string::npos) return buffer;
    std::size_t self = findIdentifier(std::string_view(text).substr(open), "vekSelf");
    if (self == std::string::npos) return buffer;
    std::size_t end = open + self + std::strlen("vekSelf");
    if (end < text.size() && text[end] == ',') {
        ++end;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n'))
            ++end;
    }
    text.erase(open + 1, end - open - 1);
    return fillBuffer(buffer, text, "vekSelf");
}

const char *vektimplicitArgs(Entry *method) {
    const ImplicitArguments &implicit = implicitArgumentsOf(method);
    if (implicit.names.empty()) return internText("");
    if (implicit.joinedNames == nullptr) {
        std::string text;
        for (const char *name : implicit.names) text.append(",").append(name);
        implicit.joinedNames = internText(text);
    }
    return implicit.joinedNames;
}

const char *vektclsname(Entry *cls) {
    if (cls == nullptr) return "";
    EntryExtra &extra = extraOf(cls);
    if (vektmeta == 1 && !extra.presentingMeta && extra.needsMetaPass) return metaclassNameOf(cls);
    return cls->name;
}

char *vektstringFmt(const char *text) { return lastingText(text != nullptr ? text : ""); }

char *vektsatos(char **parts, const char *separator, char *buffer) {
    std::string text;
    for (char **part = parts; part != nullptr && *part != nullptr; ++part)
        text += std::string(separator != nullptr ? separator : "") + *part;
    return fillBuffer(buffer, text, parts != nullptr && parts[0] != nullptr ? parts[0] : "");
}

char *vektdbcslowercase(const char *text, char *buffer) {
    std::string lower = text != nullptr ? text : "";
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return fillBuffer(buffer, lower, text);
}

char *vektfindMethodName(const char *declaration, const char *name) {
    if (declaration == nullptr || name == nullptr) return nullptr;
    std::size_t at = findIdentifier(declaration, name);
    return at == std::string_view::npos ? nullptr : const_cast<char *>(declaration) + at;
}

}  // extern "C"
