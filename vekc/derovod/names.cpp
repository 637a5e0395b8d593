// Helpers the sections share: pass membership, the names of stubs and
// prefixed procedures, and the texts that quote or scope a name.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// Compares against ASCII ranges rather than asking the C library, so the answer does not change
// with the locale.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentifierCharacter(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Words of C and C++ that cannot name a function or a macro argument of
// the header. Sorted, for the binary search.
constexpr const char *keywords[] = {
    "_Alignas",
    "_Alignof",
    "_Atomic",
    "_Bool",
    "_Complex",
    "_Generic",
    "_Imaginary",
    "_Noreturn",
    "_Static_assert",
    "_Thread_local",
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char16_t",
    "char32_t",
    "char8_t",
    "class",
    "co_await",
    "co_return",
    "co_yield",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
};

// The order is by byte, which puts "_" before the small letters. A word added out of place stops
// the build here; otherwise the binary search could miss it.
static_assert(std::is_sorted(std::begin(keywords), std::end(keywords),
                             [](const char *a, const char *b) { return std::string_view(a) < b; }));

// The search yields the first word not less than the text, which need not be the text itself:
// "dot" lands on "double", so the final comparison is what decides.
bool isKeyword(std::string_view text) {
    auto less = [](const char *a, std::string_view b) { return std::string_view(a) < b; };
    const auto *found = std::lower_bound(std::begin(keywords), std::end(keywords), text, less);
    return found != std::end(keywords) && std::string_view(*found) == text;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character isHexDigit has accepted. Setting bit 0x20 folds capitals to small letters:
// 'B' becomes 'b', which gives 1 + 10 = 11.
unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Reads one escape sequence after its backslash; false when C would not
// accept it or its value does not fit a character.
bool readEscape(std::string_view text, std::size_t &at) {
    // A backslash at the very end of the text has nothing to escape. On success `at` is left just
    // past the whole sequence, where the caller goes on reading.
    if (at >= text.size()) return false;
    char c = text[at];
    if (std::strchr("'\"?\\abfnrtv", c) != nullptr) {
        ++at;
        return true;
    }
    // An octal escape takes at most three digits; a fourth is ordinary text. "\377" gives 255 and
    // passes, "\400" gives 256 and is refused.
    if (c >= '0' && c <= '7') {
        unsigned value = 0;
        for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7';
             ++digits)
            value = value * 8 + static_cast<unsigned>(text[at++] - '0');
        return value <= 0xff;
    }
    // A hexadecimal escape has no digit limit and runs on through every hex digit that follows.
    // Leaving the loop as soon as the value passes 0xff also keeps a long run of digits from
    // overflowing it.
    if (c == 'x') {
        ++at;
        std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && isHexDigit(text[at])) {
            value = value * 16 + hexValue(text[at++]);
            if (value > 0xff) return false;
        }
        // "\x" with no digit after it is refused.
        return at > start;
    }
    // The digit count is fixed, four after "u" and eight after "U", so a shorter run is refused
    // and further digits are ordinary text. Eight hex digits fit the 32 bits that unsigned long
    // has at least.
    if (c == 'u' || c == 'U') {
        std::size_t digits = c == 'u' ? 4 : 8;
        ++at;
        unsigned long value = 0;
        for (std::size_t i = 0; i < digits; ++i, ++at) {
            if (at >= text.size() || !isHexDigit(text[at])) return false;
            value = value * 16 + hexValue(text[at]);
        }
        // A universal character name may not stand for a surrogate, a
        // character beyond Unicode or one of the basic character set.
        return value >= 0xa0 && !(value >= 0xd800 && value <= 0xdfff) && value <= 0x10ffff;
    }
    return false;
}

// One or more C string literals side by side, separated by spaces, with
// no raw control byte anywhere.
bool isStringLiteralSequence(std::string_view text) {
    // Stays false for an empty text, which holds no literal. Each round of the outer loop must
    // begin on a quote, so leading spaces or bare words between literals are refused, while
    // trailing spaces pass.
    std::size_t at = 0;
    bool literals = false;
    while (at < text.size()) {
        if (text[at] != '"') return false;
        ++at;
        for (;;) {
            // The text ended before the closing quote.
            if (at >= text.size()) return false;
            unsigned char byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x20 || byte == 0x7f) return false;
            ++at;
            if (byte == '"') break;
            // An escaped quote is consumed here, so it is not taken for the closing one: "a\"b"
            // reads as one literal.
            if (byte == '\\' && !readEscape(text, at)) return false;
        }
        literals = true;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return literals;
}

}  // namespace

bool isIdentifier(std::string_view text) {
    if (text.empty() || !isIdentifierStart(text[0])) return false;
    return std::all_of(text.begin(), text.end(), isIdentifierCharacter) && !isKeyword(text);
}

// Unlike isIdentifier, this accepts an empty text and keywords, because more characters follow a
// prefix: "int" before "Draw" makes the valid name "intDraw".
bool isIdentifierPrefix(std::string_view text) {
    if (text.empty()) return true;
    return isIdentifierStart(text[0]) &&
           std::all_of(text.begin(), text.end(), isIdentifierCharacter);
}

namespace {

// The lifecycle methods by name, in the order of LifecycleMethod from its
// first named value.
constexpr const char *lifecycleNames[] = {
    "vekDefaultInit",           "vekDefaultCopyInit",      "vekDefaultVCopyInit",
    "vekDefaultConstVCopyInit", "vekDefaultConstCopyInit", "vekDestruct",
    "vekDefaultAssign",         "vekDefaultConstAssign",   "vekDefaultVAssign",
    "vekDefaultConstVAssign",
};
// lifecycleMethodOf turns an index into an enumerator, so both lists must be equally long. Only
// the length is checked here; the order has to be kept by hand.
static_assert(std::size(lifecycleNames) ==
              static_cast<std::size_t>(LifecycleMethod::defaultConstVAssign));

}  // namespace

LifecycleMethod lifecycleMethodOf(const char *methodName) {
    // Every lifecycle method's name starts so: most names are told apart at once.
    constexpr char commonStart[] = "vekDe";
    // The size less one leaves out the terminating zero, so only the five letters of the start are
    // compared, not the end of the name.
    if (methodName == nullptr || std::strncmp(methodName, commonStart, sizeof commonStart - 1) != 0)
        return LifecycleMethod::none;
    // The first name stands for value 1, hence the added one: "vekDestruct" at index 5 gives value
    // 6.
    for (std::size_t i = 0; i < std::size(lifecycleNames); ++i)
        if (std::strcmp(methodName, lifecycleNames[i]) == 0)
            return static_cast<LifecycleMethod>(i + 1);
    return LifecycleMethod::none;
}

// Relies on the order of the enumerators: initializers come before destruct and assignments after
// it. A method added on the wrong side would be given the wrong kind.
Lifecycle lifecycleOf(LifecycleMethod method) {
    if (method == LifecycleMethod::none) return Lifecycle::none;
    if (method < LifecycleMethod::destruct) return Lifecycle::defaultInitializer;
    if (method == LifecycleMethod::destruct) return Lifecycle::destructor;
    return Lifecycle::defaultAssignment;
}

bool isRootClass(const Entry *cls) { return sameName(cls->name, rootClassName); }

// Equal pointers settle it without reading text, and make two null names the same. A null name
// never equals one that has text.
bool sameName(const char *a, const char *b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

void reportMissingValue(const Pass &pass, const char *name, int line) {
    if (pass.firstReport(pass.cls, name))
        vektmrierror(classSourceFile(pass.cls), line, diag::modifier_needs_value, name,
                     static_cast<char *>(nullptr));
}

// Null comes back both for an absent modifier and for one written without a value, so callers need
// only one test before they write the value out.
const char *writtenModifierValue(const Pass &pass, const char *name, int line) {
    const char *value = modifier(pass.cls, name);
    if (!hasNoValue(value)) return value;
    // Without a value the modifier would put a control byte into the header.
    reportMissingValue(pass, name, line);
    return nullptr;
}

// The entry and modifier name together limit the report to one, however many sections ask for the
// same value. A bad value is quoted as a C literal, so that control bytes in it appear escaped in
// the message.
void reportBadIdentifier(const Pass &pass, Entry *entry, const char *name, const char *value,
                         int line, IdentifierUse use) {
    if (!pass.firstReport(entry, name)) return;
    const char *file = classSourceFile(pass.cls);
    if (hasNoValue(value))
        vektmrierror(file, line, diag::modifier_needs_value, name, static_cast<char *>(nullptr));
    else
        vektmrierror(file, line,
                     use == IdentifierUse::prefix ? diag::modifier_not_identifier_start
                                                  : diag::modifier_not_identifier,
                     name, cStringLiteral(value).c_str(), static_cast<char *>(nullptr));
}

// Returns the value only if it can be put into a generated name as it stands; absent and unfit
// values both give null. With `report` false an unfit value is passed over without a message.
const char *identifierModifierValue(const Pass &pass, Entry *entry, const char *name, int line,
                                    IdentifierUse use, bool report) {
    const char *value = modifier(entry, name);
    if (value == nullptr) return nullptr;
    bool fits = !hasNoValue(value) &&
                (use == IdentifierUse::prefix ? isIdentifierPrefix(value) : isIdentifier(value));
    if (fits) return value;
    if (report) reportBadIdentifier(pass, entry, name, value, line, use);
    return nullptr;
}

std::string scopedName(ServicePool &buffers, Entry *entry) {
    // An entry without a qualified name is known by its plain name alone; one without either gives
    // an empty text, not a null pointer.
    if (entry->qualifiedName == nullptr) return entry->name != nullptr ? entry->name : "";
    ServiceBuffer buffer(buffers);
    const char *joined = vektsatos(entry->qualifiedName, "::", buffer);
    std::string_view scoped = joined != nullptr ? joined : "";
    // The joined name starts with the global scope's "::".
    if (scoped.substr(0, 2) == "::") scoped.remove_prefix(2);
    // Copies the text, so the result does not depend on the scratch buffer, which ends with this
    // call. "::M::A" is returned as "M::A".
    return std::string(scoped);
}

// Never returns null, so the result can go straight into a "%s". A prefix that could not start an
// identifier is dropped without a message, and names are then formed as if none were set.
const char *compilerClassPrefix() {
    if (vektclassPrefix == nullptr || !isIdentifierPrefix(vektclassPrefix)) return "";
    return vektclassPrefix;
}

// With the class prefix "Abc", "vekAP_" and "draw" give "vekAP_Abcdraw". An empty trailing part
// gives the common start of such names, to which a method name can be added later.
std::string classPrefixedName(const char *leading, const char *trailing) {
    return formatText("%s%s%s", leading, compilerClassPrefix(), trailing);
}

// Text that already is a row of complete literals, such as "a" "b", passes unchanged; quoting it
// again would make the quotes part of the string. A lone opening quote fails that test and is
// escaped like any other character. The text must not be null.
std::string quoteString(const char *text) {
    if (text[0] == '"' && isStringLiteralSequence(text)) return text;
    return cStringLiteral(text);
}

std::string cStringLiteral(const char *text) {
    std::string quoted = "\"";
    for (const char *c = text; *c != '\0'; ++c) {
        // The bytes that stand as they are, copied as one run.
        const char *run = c;
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and be escaped, instead of being copied as they are.
        while (*c != '\0' && *c != '"' && *c != '\\' && static_cast<unsigned char>(*c) >= 0x20 &&
               *c != 0x7f)
            ++c;
        quoted.append(run, static_cast<std::size_t>(c - run));
        // The run may have reached the terminator; leaving here keeps the loop's own increment
        // from stepping past it.
        if (*c == '\0') break;
        // Bytes without a short escape get exactly three octal digits, the most C reads, so a
        // digit that follows stays apart: byte 1 before "2" is written "\0012".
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
            // Only the quote and the backslash get this far, and both are escaped by a backslash
            // before them.
            quoted += '\\';
            quoted += *c;
        }
    }
    quoted += '"';
    return quoted;
}

// The count before this call tells the first row from later ones, so callers start `rows` at zero
// and call once for each row, ahead of its text.
void startSeparatedRow(HeaderWriter &out, int32_t &rows, const char *head, ...) {
    va_list args;
    va_start(args, head);
    out.writeOrArguments(rows++ == 0, ",\n", head, args);
    va_end(args);
}

// The result points into the pass or at a constant, so it must not be kept beyond the pass or a
// change of its prefixes.
const char *procedurePrefix(Entry *method, const Pass &pass) {
    if (modifier(method, "class") != nullptr)
        return pass.classPrefixValue != nullptr ? pass.classPrefixValue : "";
    return pass.externalPrefix.c_str();
}

// Makes the same choice from facts already gathered, without looking the modifier up. The two
// versions must agree, or one procedure could be given two different names.
const char *procedurePrefix(const MethodFacts &method, const Pass &pass) {
    if (method.carries(MethodFacts::classModifier))
        return pass.classPrefixValue != nullptr ? pass.classPrefixValue : "";
    return pass.externalPrefix.c_str();
}

// Tries "apply", then "generateapply", then the default name. With no class prefix, a method
// "draw" that has neither modifier gets "vekAP_draw"; a bare "generateapply" makes it
// "vekGAP_draw". An "apply" without a value ends the compilation after the output files are
// cleaned up.
ApplyStub applyStubOf(Entry *method, const Pass &pass) {
    if (hasNoValue(modifier(method, "apply"))) {
        vektmrifatal(classSourceFile(method->introducedBy), method->line, diag::apply_stub_missing);
        vektcleanFilesFatal(-1);
    }
    // A value that is no identifier gives null and falls through to the next choice, just as an
    // absent one does.
    if (const char *apply = identifierModifierValue(pass, method, "apply", method->line))
        return {ApplyStub::Kind::named, apply};
    if (const char *generate = modifier(method, "generateapply")) {
        if (hasNoValue(generate))
            return {ApplyStub::Kind::generated, classPrefixedName("vekGAP_", method->name)};
        if (const char *named =
                identifierModifierValue(pass, method, "generateapply", method->line))
            return {ApplyStub::Kind::generated, named};
    }
    return {ApplyStub::Kind::own, classPrefixedName("vekAP_", method->name)};
}

// "NULL" is text for the generated header, not a null pointer. Testing the setting first means the
// modifiers are not examined at all when apply stubs are off, so they cannot raise an error.
std::string applyStubName(Entry *method, const Pass &pass) {
    if (pass.settings.noApplyStubs) return "NULL";
    return applyStubOf(method, pass).name;
}

}  // namespace derovod
