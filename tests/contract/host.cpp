// A host that provides the compiler interface and nothing more: the
// services and global data an emitter is promised, written from their
// contracts, none of our compiler's extensions. It builds the records of
// Inputs/contract.idl by hand, loads the emitters as any host would
// (dlopen with RTLD_NOW), records every service call, and checks what the
// emitters ask of it:
//
//   the libraries load (they need no service beyond the interface);
//   every comment reaches vektfullComment as its template, with the
//   template's arguments;
//   each pass's stub-default comment comes before the pass fetches its
//   reintroduced methods, before its initializer table's reports and
//   before vektinitialiseMeta.
//
// It writes contract.xih (to be compared with what vekc writes for the
// same classes), errors.xih (a class whose initializer table reports) and
// contract.xh into the output directory.
//
//     vekc_contract_host EMITTER_DIR OUTPUT_DIR
//
// Exit status 0 when every check holds; each failed check is printed.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vekc_services.h"

// The host's own halves of the opaque records.
struct ModifierList {
    // Pairs are searched front to back, so the first of two equal names wins. Both pointers come
    // from intern, and their text lasts as long as the program.
    std::vector<std::pair<const char *, const char *>> items;  // name, value
};
// Emitters hold only pointers to this and read it back through vekttcSize, vekttcKind and
// vekttcAlignment, so its layout is the host's own affair.
struct TypeCode {
    int size;
    int kind;
    int alignment;
};

namespace {

// ---- The host's storage --------------------------------------------------------

std::set<std::string> names;                // interned: equal names share one string
// These stores are deques because emplace_back never moves elements already held. Records point at
// each other and emitters keep pointers to them, so a store that relocates its elements would
// leave those pointers dangling.
std::deque<std::string> lastingTexts;       // vektstringFmt
std::deque<ModifierList> modifierLists;
std::deque<Entry> entries;
std::deque<EntryCell> cells;
std::deque<std::vector<char *>> scopeParts;
std::deque<TypeCode> classTypeCodes;
// vektsmalloc adds a block and vektsmfree takes it out. What is still here after the emitters have
// run is reported by main as a failure.
std::set<void *> liveBlocks;                // vektsmalloc

// The nodes of a std::set stay put, so the pointer remains valid as later names arrive. Callers
// cast the const away to fit the records, but the text must never be written through them: it is
// shared, and it is the set's key.
const char *intern(std::string_view text) { return names.emplace(text).first->c_str(); }

// What the host knows of a class beyond its record.
struct ClassSide {
    // Kept apart from the record because presentPass overwrites the record's name. This is where
    // the class's own name is restored from, and what the events use in both passes.
    const char *ownName;
    const char *metaclassName;  // the implicit metaclass's name, or null
    // Set by presentPass and read by selfType, which chooses between the two names above.
    bool presentingMeta = false;
};
std::map<const Entry *, ClassSide> classSides;

// The class whose methodList holds a method (word 28, as copies keep it).
Entry *ownerOf(const Entry *method) { return static_cast<Entry *>(method->compilerWord28); }

// ---- The calls the host saw ------------------------------------------------------

struct Event {
    enum Kind { comment, reintroduced, report, initialiseMeta, other } kind;
    std::string text;  // the comment's format, the class, the report's number
    std::string argument;  // the comment's first argument
    // The message number for a report, the pass for initialiseMeta, and zero for the rest.
    int number = 0;
};
// Appended to as each call arrives, so positions in this vector are the order of the calls.
// checkPassOrder rests on that.
std::vector<Event> events;
std::vector<std::string> failures;

// Each failure once, in the order first met.
void fail(std::string message) {
    for (const std::string &known : failures)
        if (known == message) return;
    failures.push_back(std::move(message));
}

// ---- Building the records ------------------------------------------------------

TypeCode voidType{0, typeVoid, 1};
TypeCode longType{4, typeLong, 4};

ModifierList *newModifiers() { return &modifierLists.emplace_back(); }
// The default value matters only in being non-null text: a modifier such as "class" counts as
// present when vektgetatt returns a pointer at all.
void addModifier(Entry *entry, const char *name, const char *value = "\x01") {
    entry->modifierList->items.emplace_back(intern(name), intern(value));
}

Entry *newEntry(const char *name, uint8_t kind) {
    // The new record is value-initialised. The builders rely on that, since append walks a list
    // until it meets a null link and argCount is only ever incremented.
    Entry &entry = entries.emplace_back();
    entry.name = const_cast<char *>(intern(name));
    entry.kind = kind;
    entry.modifierList = newModifiers();
    return &entry;
}

// Builds the null-terminated array of parts that vektsatos walks, here with a single part. Both
// elements are pushed before data() is taken and the vector does not grow afterwards, so the
// pointer holds. presentPass replaces part 0 in place.
char **scopeOf(const char *name) {
    std::vector<char *> &parts = scopeParts.emplace_back();
    parts.push_back(const_cast<char *>(intern(name)));
    parts.push_back(nullptr);
    return parts.data();
}

const char *sourceFile = "contract.idl";

Entry *makeClass(const char *name, int alignment, const char *metaclassName = nullptr) {
    Entry *cls = newEntry(name, kindClass);
    cls->qualifiedName = scopeOf(name);
    cls->fileOrType = const_cast<char *>(intern(sourceFile));
    cls->classTypeCode = &classTypeCodes.emplace_back(TypeCode{0, typeStruct, alignment});
    // A null metaclassName marks a class without an implicit metaclass. vektimplicitMeta then
    // answers 0 and presentPass never renames the class.
    classSides[cls] = ClassSide{cls->name, metaclassName != nullptr ? intern(metaclassName) : nullptr};
    return cls;
}

template <class Link>
void append(Link *&head, Link *link) {
    // Walks by the address of each link rather than by node, so an empty list needs no case of its
    // own: the head itself is then the link that gets written. New items go last, which keeps
    // lists in the order of the calls.
    Link **at = &head;
    while (*at != nullptr) at = &(*at)->next;
    *at = link;
}

Entry *addMethod(Entry *cls, const char *name, TypeCode *type, int line) {
    Entry *method = newEntry(name, kindNewMethod);
    method->typeCode = type;
    method->line = line;
    // The type is recognised by address, so callers must pass voidType itself. A copy of it would
    // be given the text "long".
    method->returnTypeText = const_cast<char *>(intern(type == &voidType ? "void" : "long"));
    method->fileOrType = type;
    method->introducedBy = cls;
    method->compilerWord28 = cls;
    // For draw of Left the value is "Left::draw".
    addModifier(method, "descriptor", intern(std::string(cls->name) + "::" + name));
    append(cls->methodList, method);
    return method;
}

// The override takes its types from the method it overrides, and introducedBy still names the
// class that first declared it, while word 28 names the overriding class. For Tally's draw,
// introducedBy is Left and ownerOf gives Tally.
Entry *addOverride(Entry *cls, Entry *overridden, int line) {
    Entry *method = newEntry(overridden->name, kindOverrideMethod);
    method->name = overridden->name;  // the very string of the method it overrides
    method->typeCode = overridden->typeCode;
    method->line = line;
    method->returnTypeText = overridden->returnTypeText;
    method->fileOrType = overridden->fileOrType;
    method->overriddenMethod = overridden;
    method->introducedBy = overridden->introducedBy;
    method->compilerWord28 = cls;
    append(cls->methodList, method);
    return method;
}

Entry *addArgument(Entry *method, const char *name, const char *declaration) {
    Entry *argument = newEntry(name, kindArgument);
    // Every argument gets the long type code whatever its declaration says, so the declaration
    // passed in has to be that of a long.
    argument->typeCode = &longType;
    argument->declaration = const_cast<char *>(intern(declaration));
    argument->argMode = 1;  // in
    append(method->argList, argument);
    // Kept in step with the length of argList, which append does not count.
    ++method->argCount;
    return argument;
}

void addData(Entry *cls, const char *name, const char *declaration) {
    Entry *data = newEntry(name, kindData);
    data->declaration = const_cast<char *>(intern(declaration));
    append(cls->dataList, data);
}

void addParent(Entry *cls, Entry *parent) {
    Entry *reference = newEntry(parent->name, kindParentReference);
    // The array is shared, not copied, so a name that presentPass writes into the parent's part 0
    // is also seen through this reference. The reference's own name field does not follow.
    reference->qualifiedName = parent->qualifiedName;
    // For a parent reference this field holds the parent's class record. vektAncestorClass and
    // vektgetNonRepeatedParent cast it back to Entry.
    reference->fileOrType = parent;
    reference->compilerWord28 = cls;
    EntryCell *cell = &cells.emplace_back(EntryCell{reference, nullptr});
    // What follows copies the parent's lists as they stand now, so a parent needs its own parents
    // and methods before any child is attached. A method added to it later would not reach the
    // child.
    append(cls->parents, cell);
    // The class inherits the parent's methods and what the parent inherits.
    for (EntryCell *inherited = parent->inheritedMethods; inherited != nullptr; inherited = inherited->next)
        append(cls->inheritedMethods, &cells.emplace_back(EntryCell{inherited->entry, nullptr}));
    // Overrides are passed over because the method they override is already among the inherited
    // ones. Equal names from different parents are both kept: Both ends up with draw of Left and
    // draw of Right, the clash that report 35 is expected for.
    for (Entry *method = parent->methodList; method != nullptr; method = method->next)
        if (method->kind == kindNewMethod)
            append(cls->inheritedMethods, &cells.emplace_back(EntryCell{method, nullptr}));
}

// Looks only at methods the class holds itself, not at inherited ones. addOverride dereferences
// the result, so main asks for names it has just added.
Entry *findMethod(Entry *cls, const char *name) {
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (std::strcmp(method->name, name) == 0) return method;
    return nullptr;
}

// The class-object class: its methods, in the order it declares them.
Entry *makeClassObjectClass() {
    Entry *cls = makeClass("VEKClass", 4);
    for (const char *name : {"_get_vekDirectInitClasses", "_get_vekInstanceSize", "vekNew", "vekRenew",
                             "vekAllocate", "vekDeallocate", "vekFindSMethod", "vekFindSMethodOk",
                             "vekGetName", "vekGetNumStaticMethods", "vekSupportsMethod"})
        addMethod(cls, name, &longType, 1);
    return cls;
}

// ---- Text helpers ----------------------------------------------------------------

char *fill(char *buffer, const std::string &text) {
    // Buffers are taken to hold VEKT_TEXT_BUFFER_SIZE bytes. The longest text that fits is one
    // character shorter, because of the terminator. A longer one yields an empty string instead of
    // a truncated declaration.
    if (text.size() >= VEKT_TEXT_BUFFER_SIZE) {
        buffer[0] = '\0';
        return buffer;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

bool isIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Counter gives "M_Counter" while it is presented as its metaclass and "Counter" otherwise. A
// class with no ClassSide falls back on the name in its record, and a null class on VEKObject.
const char *selfType(Entry *cls) {
    if (cls == nullptr) return "VEKObject";
    auto side = classSides.find(cls);
    if (side == classSides.end()) return cls->name;
    return side->second.presentingMeta ? side->second.metaclassName : side->second.ownName;
}

// Every IDL method takes the environment.
std::vector<std::string> parameters(Entry *method) {
    // For area of Both the list is "Environment *ev", "long scale". The self parameter is left to
    // the callers, which each write it in their own way.
    std::vector<std::string> list{"Environment *ev"};
    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next)
        list.emplace_back(argument->declaration);
    return list;
}

std::string formatted(const char *format, va_list arguments) {
    va_list again;
    // vsnprintf uses up the list it is given, so the second call needs a copy taken before the
    // first.
    va_copy(again, arguments);
    // With a null buffer of size 0 this only measures: it returns the length without the
    // terminator, or a negative value on error, in which case the text stays empty.
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void recordReport(const char *severity, const char *file, int line, int number, va_list inserts) {
    std::string text = std::string(severity) + " " + std::to_string(number) + " at " +
                       (file != nullptr ? file : "?") + ":" + std::to_string(line);
    while (const char *insert = va_arg(inserts, const char *)) text += std::string(" \"") + insert + "\"";
    events.push_back({Event::report, text, "", number});
}

// Keyed by full path, so emitting several classes from one IDL file keeps adding to the same
// stream. Opening it again with "w" would wipe the classes already written.
std::map<std::string, FILE *> openStreams;
std::string outputDirectory;

struct HostStab {
    std::vector<std::pair<std::string, std::vector<char>>> entries;
    std::size_t entrySize = 0;
    // There is one position per table, so a walk started inside another walk of the same table
    // moves the outer one too.
    std::size_t cursor = 0;
};
std::deque<HostStab> stabs;
// Valid only once vektcreateStab has stored the HostStab in word 0.
HostStab *stabOf(Stab *table) { return static_cast<HostStab *>(table->compilerWords[0]); }

}  // namespace

// ---- The interface: global data ----------------------------------------------------

extern "C" {

// 1 while a class with a metaclass pass is set up for it. presentPass writes it, and
// vektgetNonRepeatedParent reads it to choose between class and metaclass names.
int32_t vektmeta = 0;
int32_t vektCPP = 0;
char *vektclassPrefix = nullptr;
char vektfilePath[VEKT_PATH_SIZE] = "contract.idl";
char vektfileStem[VEKT_PATH_SIZE] = "contract";
Entry *vektvekcls = nullptr;
unsigned char vektg_f[VEKT_FLAG_BLOCK_SIZE] = {};

// ---- Passes and output ------------------------------------------------------------

FILE *vektopenEmitFile(const char *file, const char *kind) {
    std::string_view stem = file;
    // The directory goes first, so that a dot in a directory name is not taken for the start of
    // the extension. With kind "xih", "src.d/shape.idl" gives the file name "shape.xih".
    if (auto slash = stem.rfind('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
    if (auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
    std::string path = outputDirectory + "/" + std::string(stem) + "." + kind;
    // A reference into the map: an unknown path gets a null entry, and the stream opened next is
    // stored straight into it.
    FILE *&stream = openStreams[path];
    if (stream == nullptr) stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr) {
        std::perror(path.c_str());
        std::exit(2);
    }
    return stream;
}

FILE *vektemitModule(const char *, Entry *, const char *) { return nullptr; }

int vektimplicitMeta(Entry *cls) {
    // find is used rather than operator[], so that a question about an unknown class does not
    // create a ClassSide for it.
    auto side = classSides.find(cls);
    return side != classSides.end() && side->second.metaclassName != nullptr ? 1 : 0;
}

}  // extern "C"

namespace {

// In the metaclass pass the class entry presents itself as its metaclass.
void presentPass(Entry *cls, int pass) {
    // Set before the lookup, so the pass changes even for a class that has no ClassSide.
    vektmeta = pass;
    auto side = classSides.find(cls);
    if (side == classSides.end()) return;
    // A class without a metaclass keeps its own name in pass 1. Any pass other than 1 puts the own
    // name back, which is how vektuninitialiseMeta undoes the change.
    bool presenting = pass == 1 && side->second.metaclassName != nullptr;
    side->second.presentingMeta = presenting;
    const char *name = presenting ? side->second.metaclassName : side->second.ownName;
    // The name stands in two places, and both must change together, or text built from
    // qualifiedName would disagree with text built from name.
    cls->name = const_cast<char *>(name);
    cls->qualifiedName[0] = const_cast<char *>(name);
}

}  // namespace

extern "C" {

void vektinitialiseMeta(Entry *cls, Stab *, int pass, int needsMetaPass) {
    // Recorded under the class's own name, before the renaming below, so both passes of Counter
    // can be matched with the "Counter" that vektGetReintroducedMethods records.
    events.push_back({Event::initialiseMeta, classSides[cls].ownName, "", pass});
    // When needsMetaPass is 0 the class is presented as in pass 0, whatever pass was given. The
    // event above still keeps the pass as passed in.
    presentPass(cls, needsMetaPass != 0 ? pass : 0);
}

void vektuninitialiseMeta(Entry *cls) { presentPass(cls, 0); }

void vektcreateTypeCodes(Stab *) {}  // the records carry their type codes from the start

void vektfullComment(FILE *stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Event event{Event::comment, format, ""};
    // Reads the argument from a copy of the list, so that the formatting below still starts at the
    // first one. Taking the first argument is right because "%s" is the only placeholder in the
    // templates that have one.
    if (std::strstr(format, "%s") != nullptr) {
        va_list first;
        va_copy(first, arguments);
        event.argument = va_arg(first, const char *);
        va_end(first);
    }
    std::string text = formatted(format, arguments);
    va_end(arguments);
    events.push_back(event);

    // One " * " line per line of the text; a trailing newline adds none.
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
        lines.push_back(rest.substr(0, end));
    // "a\n" leaves nothing after its newline and gives one line, "a\n\nb" gives three, and an
    // empty text still gives one blank comment line.
    if (!rest.empty() || lines.empty()) lines.push_back(rest);
    std::fputs("/*\n", stream);
    for (std::string_view line : lines)
        std::fprintf(stream, line.empty() ? " *\n" : " * %.*s\n", static_cast<int>(line.size()), line.data());
    std::fputs(" */\n", stream);
}

int vektemitPassthru(FILE *, Entry *, const char *, int, const char *) { return 0; }

char *vektincludeOnce(Entry *cls, const char *kind, char *buffer) {
    // For Left and "xih" this is VEK_Left_xih. The name comes from the record, so the metaclass
    // pass gets a guard of its own. Characters a macro name cannot hold become underscores below.
    std::string guard = std::string("VEK_") + cls->name + "_" + kind;
    for (char &c : guard)
        if (!isIdentifierCharacter(c)) c = '_';
    return fill(buffer, guard);
}

void vektgenAttStubs(FILE *, Entry *, const char *, const char *) {}
// The contract's classes have no apply stubs, whose bodies this declares.
void vektdeclareIdlVarargs(FILE *, Entry *) { fail("vektdeclareIdlVarargs was called"); }

// ---- Text ------------------------------------------------------------------------

char *vektprefixedPrototype(char *buffer, Entry *method, const char *separator, int, const char *prefix) {
    Entry *owner = ownerOf(method);
    std::string text = std::string(method->returnTypeText) + " VEKLINK " + (prefix != nullptr ? prefix : "") +
                       method->name + "(" + (owner != nullptr ? owner->name : "VEKObject") + " *vekSelf";
    // The separator can go before every parameter because self always comes first. With ", " and
    // an empty prefix, area of Both gives: long VEKLINK area(Both *vekSelf, Environment *ev, long
    // scale).
    for (const std::string &parameter : parameters(method)) text += separator + parameter;
    return fill(buffer, text + ")");
}

char *vektfullPrototype(char *buffer, Entry *method, const char *separator, int option) {
    return vektprefixedPrototype(buffer, method, separator, option, "");
}

char *vektshortArgList(char *buffer, Entry *method, const char *separator, int, int withImplicit) {
    std::vector<std::string> list;
    // For area with the separator "," this gives "vekSelf,ev,scale", and without the implicit
    // arguments just "scale".
    if (withImplicit != 0) list = {"vekSelf", "ev"};
    for (Entry *argument = method->argList; argument != nullptr; argument = argument->next)
        list.emplace_back(argument->name);
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) text += (i != 0 ? separator : "") + list[i];
    return fill(buffer, text);
}

char *vektfullTypedef(char *buffer, Entry *cls, Entry *method) {
    // The name is built from cls and not from the method's owner, so an inherited method gets a
    // typedef for each class that asks. For next of Counter in pass 0: long (VEKLINK
    // *vekTD_Counter_next)(Counter *vekSelf, Environment *ev).
    std::string text = std::string(method->returnTypeText) + " (VEKLINK *vekTD_" + cls->name + "_" +
                       method->name + ")(" + selfType(cls) + " *vekSelf";
    for (const std::string &parameter : parameters(method)) text += ", " + parameter;
    return fill(buffer, text + ")");
}

char *vektrmSelf(char *buffer) {
    std::string text = buffer;
    std::size_t self = text.find(" *vekSelf");
    // Searching backwards from self finds the parenthesis that opens the parameter list, even in a
    // typedef, where an earlier one belongs to the function pointer.
    std::size_t open = text.rfind('(', self);
    if (self == std::string::npos || open == std::string::npos) return buffer;
    // Skips the separator after self, so "f(Both *vekSelf, long a)" becomes "f(long a)". When self
    // is the only parameter this stops at the closing parenthesis and leaves "f()".
    std::size_t next = text.find_first_not_of(", \t\n", self + std::strlen(" *vekSelf"));
    text.erase(open + 1, (next == std::string::npos ? text.size() : next) - open - 1);
    return fill(buffer, text);
}

const char *vektimplicitArgs(Entry *) { return ",ev"; }
const char *vektclsname(Entry *cls) { return cls->name; }
// Copies the text as it stands and expands no placeholders. The copy stays valid until the program
// ends, and the emitter does not release it.
char *vektstringFmt(const char *text) { return lastingTexts.emplace_back(text).data(); }

char *vektsatos(char **parts, const char *separator, char *buffer) {
    std::string text;
    // The separator precedes every part, the first included: parts M and C with "::" give
    // "::M::C".
    for (char **part = parts; *part != nullptr; ++part) text += std::string(separator) + *part;
    return fill(buffer, text);
}

char *vektdbcslowercase(const char *text, char *buffer) {
    std::string lower = text;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return fill(buffer, lower);
}

char *vektfindMethodName(const char *declaration, const char *name) {
    std::string_view text = declaration;
    std::size_t length = std::strlen(name);
    // Accepts the name only as a whole word, and resumes one character on after a rejected match.
    // Looking for draw in "redraw(draw)", it rejects offset 2 and returns offset 7. The result
    // points into the caller's text.
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
        if ((at == 0 || !isIdentifierCharacter(text[at - 1])) &&
            (at + length == text.size() || !isIdentifierCharacter(text[at + length])))
            return const_cast<char *>(declaration + at);
    return nullptr;
}

// ---- Queries --------------------------------------------------------------------

char *vektgetAtt(ModifierList *list, const char *name, int) {
    // A null list and a missing name both give null. A stored value is never null, so callers can
    // test for presence with the result alone.
    if (list == nullptr) return nullptr;
    for (const auto &[modifier, value] : list->items)
        if (std::strcmp(modifier, name) == 0) return const_cast<char *>(value);
    return nullptr;
}

char *vektgetatt(Entry *entry, const char *name) {
    return entry != nullptr ? vektgetAtt(entry->modifierList, name, 0) : nullptr;
}

int vektgetgatt(const char *) { return 0; }  // no global modifier is set

// With meta 1 it counts the new methods that carry the "class" modifier, with any other value
// those that do not. Counter gives one each way: reset for meta 1, next for meta 0.
int vektnewMethodsCount(Entry *cls, int meta, int) {
    int count = 0;
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (method->kind == kindNewMethod && method->overriddenMethod == nullptr &&
            (vektgetatt(method, "class") != nullptr) == (meta == 1))
            ++count;
    return count;
}

int vektprivateMethodsCount(Entry *, int) { return 0; }

EntryList vektGetReintroducedMethods(Entry *cls) {
    // Uses the own name, not the presented one, because checkPassOrder compares this text with
    // that of the initialiseMeta event.
    events.push_back({Event::reintroduced, classSides[cls].ownName, ""});
    return EntryList{0, 0, nullptr};  // no class of the contract reintroduces a method
}

Entry *vektAncestorClass(Entry *cls, const char *name) {
    std::string_view wanted = name;
    while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
    while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
    // Searches depth first, parents from left to right, and never matches cls itself. Names are
    // compared as currently presented.
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        auto *parent = static_cast<Entry *>(cell->entry->fileOrType);
        if (wanted == parent->name) return parent;
        if (Entry *further = vektAncestorClass(parent, name)) return further;
    }
    return nullptr;
}

char *vektgetNonRepeatedParent(Entry *reference, int index) {
    auto *parent = static_cast<Entry *>(reference->fileOrType);
    // In the metaclass pass, parents without a metaclass of their own all go by VEKClass. For
    // Both, Left then yields "VEKClass" and Right, at index 1, yields null as a repeat. In pass 0
    // the two names differ and both are returned.
    auto nameFor = [](Entry *parentClass) -> const char * {
        if (vektmeta == 0) return parentClass->name;
        const char *meta = classSides[parentClass].metaclassName;
        return meta != nullptr ? meta : "VEKClass";
    };
    const char *name = nameFor(parent);
    Entry *owner = ownerOf(reference);
    int earlier = 0;
    // Only parents before the reference are compared, and no more than index of them, so the first
    // bearer of a name is the one that keeps it.
    for (EntryCell *cell = owner->parents; cell != nullptr && cell->entry != reference && earlier < index;
         cell = cell->next, ++earlier)
        if (std::strcmp(nameFor(static_cast<Entry *>(cell->entry->fileOrType)), name) == 0) return nullptr;
    return const_cast<char *>(name);
}

Entry *vektnthArg(Entry *method, int index) {
    Entry *argument = method->argList;
    for (; argument != nullptr && index > 0; --index) argument = argument->next;
    // Counts from 0. A position past the end gives null because the list ran out, and a negative
    // one because index is not 0 here.
    return index == 0 ? argument : nullptr;
}

int vektisvoid(void *, const char *text) { return text != nullptr && std::strcmp(text, "void") == 0; }
int vektreturnsStruct(Entry *method) { return method->typeCode != nullptr && method->typeCode->kind == typeStruct; }
int vekttcSize(TypeCode *code, int) { return code != nullptr ? code->size : 0; }
int vekttcKind(TypeCode *code, int) { return code != nullptr ? code->kind : 0; }
int vekttcAlignment(TypeCode *code, int) { return code != nullptr ? code->alignment : 0; }

StringSequence vekttcSeqFromListString(const char *list) {
    std::vector<std::string> items;
    // Without this test an empty list would count as one empty item. Elsewhere empty items are
    // kept: "a,,b" gives three, and "a," gives two.
    if (list[0] != '\0') {
        std::string_view rest = list;
        for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
            items.emplace_back(rest.substr(0, comma));
        items.emplace_back(rest);
    }
    if (items.empty()) return StringSequence{0, 0, nullptr};
    // One block: the pointers, then the texts.
    std::size_t size = items.size() * sizeof(char *);
    // Room for each text and its terminator, after the pointers. For "a,bc" with 8-byte pointers
    // that is 16 + 2 + 3 = 21 bytes. One block means the receiver releases everything with a
    // single vektsmfree.
    for (const std::string &item : items) size += item.size() + 1;
    auto **pointers = static_cast<char **>(vektsmalloc(size, 0));
    char *text = reinterpret_cast<char *>(pointers + items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        pointers[i] = text;
        std::memcpy(text, items[i].c_str(), items[i].size() + 1);
        text += items[i].size() + 1;
    }
    auto count = static_cast<uint32_t>(items.size());
    return StringSequence{count, count, pointers};
}

// ---- Symbol tables ----------------------------------------------------------------

void vektcreateStab(Stab *table, int, int entrySize) {
    HostStab *stab = &stabs.emplace_back();
    stab->entrySize = static_cast<std::size_t>(entrySize);
    table->compilerWords[0] = stab;
}

void vektaddEntry(Stab *table, const char *key, const void *entry) {
    HostStab *stab = stabOf(table);
    const char *bytes = static_cast<const char *>(entry);
    // Key and bytes are both copied, and exactly entrySize bytes are read from entry. A key added
    // twice is stored twice: vektgetEntry finds the first, while a walk meets both.
    stab->entries.emplace_back(key, std::vector<char>(bytes, bytes + stab->entrySize));
}

void *vektgetEntry(Stab *table, const char *key) {
    // Returns the stored copy itself, so what the emitter writes through the pointer is seen by
    // later lookups and walks.
    for (auto &[name, bytes] : stabOf(table)->entries)
        if (name == key) return bytes.data();
    return nullptr;
}

void *vektstabNext(Stab *table, int) {
    HostStab *stab = stabOf(table);
    // At the end the position stays where it is, so further calls keep returning null until
    // vektstabFirst starts over.
    return stab->cursor < stab->entries.size() ? stab->entries[stab->cursor++].second.data() : nullptr;
}

void *vektstabFirst(Stab *table, int option) {
    stabOf(table)->cursor = 0;
    return vektstabNext(table, option);
}

// ---- Diagnostics -------------------------------------------------------------------

void vektmrierror(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    recordReport("error", file, line, number, inserts);
    va_end(inserts);
}

void vektmriwarn(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    recordReport("warning", file, line, number, inserts);
    va_end(inserts);
}

void vektmriinternal(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    recordReport("internal", file, line, number, inserts);
    va_end(inserts);
}

void vektmrifatal(const char *file, int line, int number) {
    // Only prints. Ending the run is left to vektcleanFilesFatal.
    std::fprintf(stderr, "%s:%d: fatal error %d\n", file, line, number);
}

// The exit status is never 0, so a run cut short by an emitter cannot pass for one whose checks
// all held.
void vektcleanFilesFatal(int status) { std::exit(status == 0 ? 2 : 3); }

// ---- Memory ----------------------------------------------------------------------

void *vektsmalloc(size_t size, int) {
    // The block is zeroed, and a request for 0 bytes still takes one, so that it has an address of
    // its own to keep in liveBlocks.
    void *block = std::calloc(1, size != 0 ? size : 1);
    liveBlocks.insert(block);
    return block;
}

void vektsmfree(void *pointer, int) {
    if (pointer == nullptr) return;
    // A pointer that vektsmalloc did not return, or one already released, is not in the set and
    // counts as a failure.
    if (liveBlocks.erase(pointer) == 0) fail("vektsmfree of a block the host did not hand out");
    std::free(pointer);
}

}  // extern "C"

namespace {

using EmitFunction = FILE *(*)(const char *, Entry *, Stab *);

EmitFunction loadEmitter(const std::string &directory, const char *library) {
    std::string path = directory + "/" + library;
    // RTLD_NOW resolves every function the library refers to at load time, so a service the host
    // lacks shows up here rather than midway through a class. RTLD_LOCAL keeps the two libraries
    // apart, each with its own emit. The handle is never closed, so the returned pointer stays
    // usable.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fail(std::string("cannot load ") + library + ": " + dlerror());
        // A null result makes main skip this library's work, while the recorded failure still
        // decides the exit status.
        return nullptr;
    }
    auto emit = reinterpret_cast<EmitFunction>(dlsym(handle, "emit"));
    if (emit == nullptr) fail(std::string(library) + " has no emit");
    return emit;
}

// The templates of the comments the contract's classes are given, exactly
// as the emitter must hand them over.
const std::set<std::string> commentTemplates = {
    "-- By default, for classes declared using IDL,\n"
    "-- this emitter doesn't define redispatch/apply stubs.\n"
    "-- Instead, it requests that the VEK kernel produce them.\n"
    "-- To override this default, use the \"notc\" modifier.",
    "Set the scope of methods functions",
    "-- Instance Data",
    "This class introduces no instance data, so no GetData macro is provided\n",
    "-- Getdata Macro",
    "-- This emitter treats Data Tokens as Thunks by default.\n"
    "-- Use the vc modifier \"nothunks\" to override this default.",
    "-- Instance Data Access Macros for use in Method Procedures",
    "-- Primary Implementation File Support",
    "Trace/Debug macro",
    "-- Method Macros for use in Method Procedures",
    "-- The %s ClassData Structure",
    "-- The auxiliary %s ClassData structure",
    "New Method: %s",
    "Overridden method: %s",
    "-- Routines and Structures to create the class object",
    "Declare the Static Methods table.",
    "Declare the Override Methods table.",
    "Class Creation and Initialization",
    "Macros for initializer/destructor entry/exit",
};
// Must stay equal, character for character, to its entry in commentTemplates: the same format is
// looked up there and compared with this one in checkPassOrder.
const char *stubDefaultComment = "-- By default, for classes declared using IDL,\n"
                                 "-- this emitter doesn't define redispatch/apply stubs.\n"
                                 "-- Instead, it requests that the VEK kernel produce them.\n"
                                 "-- To override this default, use the \"notc\" modifier.";

void checkComments() {
    for (const Event &event : events)
        if (event.kind == Event::comment && commentTemplates.count(event.text) == 0)
            fail("vektfullComment got a format that is no template: \"" + event.text + "\"");
    // Placeholders are filled by vektfullComment, from the argument.
    for (auto [format, argument] : std::vector<std::pair<std::string, std::string>>{
             {"-- The %s ClassData Structure", "Counter"},
             {"-- The %s ClassData Structure", "M_Counter"},
             {"-- The auxiliary %s ClassData structure", "Tally"},
             {"New Method: %s", "area"},
             {"New Method: %s", "reset"},
             {"Overridden method: %s", "draw"}}) {
        // Position does not matter here, only that the pair occurs. Counter and M_Counter are both
        // expected, one from each pass of the same class.
        bool seen = false;
        for (const Event &event : events)
            seen |= event.kind == Event::comment && event.text == format && event.argument == argument;
        if (!seen) fail("no comment \"" + format + "\" with the argument \"" + argument + "\"");
    }
}

// Each pass's setup: the stub-default comment, then the reintroduced
// methods and the initializer table's reports, then vektinitialiseMeta;
// the pass's sections follow, each comment of theirs after it.
void checkPassOrder() {
    std::size_t passStart = 0;  // just after the previous vektinitialiseMeta
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != Event::initialiseMeta) continue;
        std::string pass = events[i].text + " pass " + std::to_string(events[i].number);
        // i itself stands for "none found", since the event at i is an initialiseMeta and never a
        // comment.
        std::size_t comment = i;
        // Visits i - 1 down to passStart. Testing before the decrement keeps the unsigned index
        // from running below 0 when passStart is 0.
        for (std::size_t j = i; j-- > passStart;)
            if (events[j].kind == Event::comment) {
                comment = j;
                break;
            }
        if (comment == i || events[comment].text != stubDefaultComment) {
            fail(pass + ": the comment just before vektinitialiseMeta is not the stub-default comment");
        } else {
            bool fetched = false;
            bool initializerReport = false;
            // Counting starts at the comment, so a fetch or report made before it does not count.
            // With the comment at 5, the fetch at 6, report 228 at 7 and vektinitialiseMeta at 8,
            // both flags are set and the next window opens at 9.
            for (std::size_t j = comment; j < i; ++j) {
                fetched |= events[j].kind == Event::reintroduced && events[j].text == events[i].text;
                initializerReport |= events[j].kind == Event::report && events[j].number == 228;
            }
            if (!fetched) fail(pass + ": the reintroduced methods are not fetched between the comment and vektinitialiseMeta");
            // Asked of Shade alone, the one class here with an initializer that overrides an
            // inherited method.
            if (events[i].text == "Shade" && !initializerReport)
                fail(pass + ": the initializer table is not reported between the comment and vektinitialiseMeta");
        }
        // Moving the start on keeps the next pass from being credited with this pass's comment.
        passStart = i + 1;
    }
}

// Matches the insert as part of the recorded text, so callers include the quotes: "draw" in quotes
// does not match a report whose insert is Both::draw.
bool reported(int number, const std::string &insert) {
    for (const Event &event : events)
        if (event.kind == Event::report && event.number == number && event.text.find(insert) != std::string::npos)
            return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EMITTER_DIR OUTPUT_DIR\n", argv[0]);
        // Status 2 means the checks could not be run, as when an output file cannot be opened.
        // Status 1 means that some check failed.
        return 2;
    }
    outputDirectory = argv[2];

    // Set before any emitter is called, since the emitters read this global directly. The classes
    // below are built parents first because addParent copies what the parent holds at that moment.
    vektvekcls = makeClassObjectClass();
    Entry *left = makeClass("Left", 1);
    addMethod(left, "draw", &voidType, 2);
    Entry *right = makeClass("Right", 1);
    addMethod(right, "draw", &voidType, 3);
    // Inherits draw from two parents that do not know each other and does not override it, which
    // is what report 35 is about.
    Entry *both = makeClass("Both", 1);
    addParent(both, left);
    addParent(both, right);
    addArgument(addMethod(both, "area", &longType, 4), "scale", "long scale");
    Entry *tally = makeClass("Tally", 4);
    addParent(tally, left);
    addOverride(tally, findMethod(left, "draw"), 7);
    addData(tally, "count", "long count");
    // The one class with an implicit metaclass. It has one method for each side: next for
    // instances, and reset, marked "class", for the metaclass.
    Entry *counter = makeClass("Counter", 1, "M_Counter");
    addMethod(counter, "next", &longType, 12);
    addModifier(addMethod(counter, "reset", &voidType, 13), "class");
    // An initializer that overrides an inherited method, in a class without
    // "shadow": its initializer table reports it (228).
    Entry *shade = makeClass("Shade", 1);
    addParent(shade, left);
    addModifier(addOverride(shade, findMethod(left, "draw"), 20), "init");

    // Starts zeroed and serves every emit call of both libraries. Each vektcreateStab puts a fresh
    // HostStab behind it.
    Stab table{};
    if (EmitFunction emit = loadEmitter(argv[1], "libderovod.so")) {
        for (Entry *cls : {left, right, both, tally, counter}) emit("contract.idl", cls, &table);
        // Passing a different file name sends the output of Shade to a file of its own, so its
        // reports do not disturb the text that is compared.
        emit("errors.idl", shade, &table);
        // Runs after all the classes of this library and before libxh.so adds events of its own,
        // which these checks are not meant to judge.
        checkComments();
        checkPassOrder();
        if (!reported(35, "\"Both::draw\"")) fail("no report of draw, inherited from Left and from Right");
        if (!reported(228, "\"draw\"")) fail("no report of the initializer that overrides draw");
    }
    if (EmitFunction emit = loadEmitter(argv[1], "libxh.so"))
        for (Entry *cls : {left, counter}) emit("contract.idl", cls, &table);

    for (auto &[path, stream] : openStreams)
        if (std::fclose(stream) != 0) fail("cannot write " + path);
    // Only meaningful after the last emit call, when every block handed out should have come back.
    if (!liveBlocks.empty()) fail(std::to_string(liveBlocks.size()) + " blocks of vektsmalloc not released");

    for (const std::string &failure : failures) std::fprintf(stderr, "contract: %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}
