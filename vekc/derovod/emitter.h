// The emitter's state of one pass, the helpers the sections share, and the
// section writers in the order writePass calls them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "derovod/header_writer.h"
#include "derovod/name_list.h"
#include "emitter_support/host_extensions.h"
#include "emitter_support/records.h"
#include "vekc_diagnostic_numbers.h"
#include "vekc_services.h"

namespace derovod {

// The catalogue's message numbers by name.
namespace diag = vekc::diag;

struct EmitterSettings {
    bool oidlSource = false;     // "csc": the class was declared in OIDL
    bool ppcTarget = false;      // "ppc"
    bool noVaDefault = false;    // "novadefault"
    bool noTypeCodes = false;    // "notc": the header writes the stub records itself
    bool noDescriptors = false;  // OIDL with "nodesc"
    bool noApplyStubs = true;
    bool noRedispatchStubs = true;
    const char *classInitRoutine = nullptr;  // the class's "classinit"
    const char *shadowValue = nullptr;       // the class's "shadow"
    const char *linkageKeyword = "VEKLINK";
};

// A parent-method pointer that an override's parent call macro declares
// and the class creation routine fills.
struct ParentMethodPointer {
    int parentNumber;            // the parent's place among all the class's parents, from 1
    const char *parentName;      // the name that stands for the parent in the macro names
    const char *classDataOwner;  // the class whose ClassData holds the method's token
};

// The pointers of one override, in the order of its parents.
struct OverridePointers {
    const char *methodName;
    std::string macroName;  // the name that stands for the method in the macro names
    std::vector<ParentMethodPointer> parents;
};

// The parents of a pass as the parent call macros see them, with their
// methods of the overrides' names: each parent's methods are walked once per
// pass, not once per override, so that a class of many parents and many
// overrides costs what it writes.
struct ParentMethodTable {
    explicit ParentMethodTable(NameKeys keys) : overrideOfName(keys) {}
    struct Found {
        const Entry *override;  // the class's first override of the name
        std::size_t position;   // the parent's place among the class's parents, from 0
        Entry *method;          // the parent's method of the name
    };
    std::vector<Entry *> references;  // the parent references, by position
    // By position: the name that stands for the parent in the macro names,
    // or null for none (a repeated metaclass in the metaclass pass).
    std::vector<const char *> macroNames;
    NameIndex overrideOfName;    // each name's first override
    std::vector<Found> methods;  // by override, then by position
};

// The classes the class initializes directly, each at its position: a
// position is that ancestor's bit in the mask of the Begin and ancestor
// macros.
struct DirectInitClass {
    std::string name;  // as listed, the blanks before it skipped
    Entry *ancestor;   // null when the name is no ancestor of the class
};

struct DirectInitList {
    // "directinitclasses" as listed, or the parents in declaration order.
    std::vector<DirectInitClass> classes;
    // Without "directinitclasses" (or given without a value) the parents
    // stand in, and the class information tells the run time so.
    bool fromParents = true;
    bool givenWithoutValue = false;

    // Every position counts, the names that are no ancestor too.
    int count() const { return static_cast<int>(classes.size()); }
    // The positions that hold an ancestor, in order.
    template <class Visit>
    void forEachAncestor(Visit &&visit) const {
        for (std::size_t i = 0; i < classes.size(); ++i)
            if (classes[i].ancestor != nullptr) visit(static_cast<int>(i), classes[i].ancestor);
    }
};

// The methods every class inherits from the root class that the header
// treats apart: the five default initializers, the destructor and the four
// default assignment operators, each by its name.
enum class Lifecycle : uint8_t { none, defaultInitializer, destructor, defaultAssignment };
enum class LifecycleMethod : uint8_t {
    none,
    defaultInit,
    defaultCopyInit,
    defaultVCopyInit,
    defaultConstVCopyInit,
    defaultConstCopyInit,
    destruct,
    defaultAssign,
    defaultConstAssign,
    defaultVAssign,
    defaultConstVAssign,
};
LifecycleMethod lifecycleMethodOf(const char *methodName);
Lifecycle lifecycleOf(LifecycleMethod method);
inline Lifecycle lifecycleOf(const char *methodName) {
    return lifecycleOf(lifecycleMethodOf(methodName));
}
inline bool isDefaultInitializer(const char *name) {
    return lifecycleOf(name) == Lifecycle::defaultInitializer;
}
inline bool isDefaultAssignment(const char *name) {
    return lifecycleOf(name) == Lifecycle::defaultAssignment;
}

// What the sections ask of one method of the class, read from its record
// and its modifiers once when the pass starts: a walk over these touches
// no method record, and 100,000 records do not stay in the cache.
struct MethodFacts {
    // The modifiers the sections test, each a bit of `carried`, in the
    // order of the names the driver reads them by.
    enum Carried : uint16_t {
        classModifier = 1 << 0,  // "class": the method belongs to the metaclass pass
        procedure = 1 << 1,
        nonstatic = 1 << 2,
        nonstaticAccessors = 1 << 3,
        namelookup = 1 << 4,
        noself = 1 << 5,
        init = 1 << 6,
        select = 1 << 7,
        descriptorGiven = 1 << 8,
    };

    Entry *entry;
    const char *name;        // a copy in the pass's methodNames, or null
    const char *descriptor;  // the "descriptor" value, or null
    uint16_t carried;
    bool ofPass;        // belongsToPass for the pass
    bool reintroduced;  // one of the pass's reintroduced copies, after the methodList
    bool newKind;       // of the new-method kind (an override may disguise itself as one)
    bool isNew;         // isNewMethod
    bool isOverride;    // isOverride
    LifecycleMethod lifecycle;

    bool carries(Carried modifier) const { return (carried & modifier) != 0; }
    bool isNonstatic() const { return (carried & (nonstatic | nonstaticAccessors)) != 0; }
    bool isNewOfPass() const { return isNew && ofPass; }
};

// What the sections ask of one data item of the class, read once when the
// pass starts.
struct DataFacts {
    Entry *entry;
    const char *name;
    const char *declaration;  // the member's declaration
    bool ofPass;              // belongsToPass for the pass
    bool staticData;          // "staticdata": not a member of the instance data
};

// What one call of emit carries from its class pass to its metaclass pass.
// The driver owns it and hands it to both passes.
struct EmitCall {
    // Apply stubs that the class pass defined through "generateapply": the
    // metaclass pass declares them instead of defining them a second time
    // for another receiver type. Filled by the apply-stub section.
    std::unordered_set<std::string> classPassApplyStubs;
    // What has been reported, by entry and subject (a modifier's name):
    // both passes and several sections read the same values.
    std::set<std::pair<const Entry *, std::string>> reported;
};

// Everything one pass of the header knows. The driver builds one per pass
// and releases what it owns when the pass ends, on every path; a section
// reads the members it needs and fills only the ones marked as its own.
struct Pass {
    // A pass run without an emit call of its own (a test) gets its own.
    Pass(Entry *cls, int number, EmitCall *call = nullptr)
        : cls(cls), number(number), call(call != nullptr ? *call : unsharedCall_),
          nameKeys(emitter_support::hostInternsNames() ? NameKeys::interned : NameKeys::text),
          ancestors(nameKeys) {}
    ~Pass();
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    Entry *const cls;
    const int number;  // 0: the class pass, 1: the metaclass pass
    bool isMetaclassPass() const { return number == emitter_support::metaclassPassNumber; }
    EmitCall &call;  // shared with the other pass of the same emit call
    // Whether a fault of the entry's `subject` is met for the first time in
    // the emit call, when it is reported; every later meeting is silent.
    bool firstReport(const Entry *entry, const char *subject) const {
        return call.reported.emplace(entry, subject).second;
    }
    // How the pass's name indexes tell names apart.
    const NameKeys nameKeys;

    // ---- set up by computePassSettings, before anything of the pass is written
    EmitterSettings settings;
    const char *currentClassName = nullptr;
    const char *guardKind = "xih";           // "mxih" in the metaclass pass
    std::string externalPrefix;              // prefix of method function names
    const char *classPrefixValue = nullptr;  // prefix of "class" methods' functions, or null
    bool scopeIsExtern = true;
    bool hasInstanceData = false;
    EntryList reintroduced = {};      // the compiler's copies, owned by the pass
    EntryList initializerTable = {};  // owned by the pass
    DirectInitList directInit;        // read by the class information and the macros
    // The class's methodList, then the reintroduced methods (the order of
    // the new-method walk), each read once for the sections that walk them.
    std::vector<MethodFacts> methods;
    // Their names side by side, each ended by a null byte: the sections
    // that write every method's name read one block, not a string each.
    std::string methodNames;
    // The class's dataList, each item read once.
    std::vector<DataFacts> data;

    // ---- filled by the sections, in header order
    // The methods inherited through the parents, each name once, in the
    // order the ancestor walk meets them: before the overrides; read by the
    // tables, through ancestorMethods.
    UniqueNameList ancestors;
    // Whether the list is made when it is first read: nothing it meets can
    // be reported, and a class that overrides and migrates nothing never
    // reads it.
    bool ancestorsPending = false;
    // The reintroduced methods of each ancestor the ancestor walk met,
    // fetched once per pass; the ancestor list points into them.
    std::unordered_map<Entry *, EntryList> ancestorReintroduced;
    // The ancestor list's first method of each override's name, found when
    // an override first asks for its inherited declaration.
    std::optional<FirstOfNames> overriddenByName;
    // The parents as the parent call macros name them, and their methods of
    // the overrides' names: found when the first override asks for them.
    std::optional<ParentMethodTable> parentMethods;
    // The pointers the parent call macros declared, in header order; the
    // class creation routine fills them.
    std::vector<OverridePointers> parentMethodPointers;

    int32_t staticMethodCount = 0;     // registration tables
    int32_t overrideMethodCount = 0;   // registration tables
    int32_t generalMethodCount = 0;    // registration tables
    int32_t classDataEntryCount = 0;   // registration tables
    int32_t migratedMethodCount = 0;   // registration tables
    int32_t nonInternalDataCount = 0;  // class information
    int32_t procMethodCount = 0;       // class information
    int32_t selectInheritedCount = 0;  // class information
    int32_t varargsFuncCount = 0;      // never counted

    // Scratch storage for the compiler's text services.
    ServicePool buffers;

private:
    EmitCall unsharedCall_;
};

// ---- Shared helpers ---------------------------------------------------------

using emitter_support::belongsToPass;
using emitter_support::classSourceFile;
using emitter_support::hasNoValue;
using emitter_support::isNewMethod;
using emitter_support::isOverride;
using emitter_support::metaclassNameOf;
using emitter_support::parentClassOf;
using emitter_support::releaseItemsAndArray;
using emitter_support::releaseItemsArray;

inline bool belongsToPass(Entry *entry, const Pass &pass) {
    return belongsToPass(entry, pass.number);
}
// Whether two names are the same text. The compiler interns names, but
// one that shares no strings is served as well.
bool sameName(const char *a, const char *b);

// A modifier's value, or null when the entry does not carry it.
inline const char *modifier(Entry *entry, const char *name) { return vektgetatt(entry, name); }
inline bool carries(Entry *entry, const char *name) { return modifier(entry, name) != nullptr; }
// The value of a class modifier that the header writes out. One given
// without a value is reported (error 230, against the class's source file
// and the given line) once per emit call, and counts as absent.
const char *writtenModifierValue(const Pass &pass, const char *name, int line);
// Reports a class modifier given without a value, once per emit call.
void reportMissingValue(const Pass &pass, const char *name, int line);

// How a modifier value stands in the header: as a whole identifier, or as
// the start of one (a prefix, which may also be empty).
enum class IdentifierUse { name, prefix };

// A C identifier that is no keyword of C or C++.
bool isIdentifier(std::string_view text);
// Empty, or the start of an identifier.
bool isIdentifierPrefix(std::string_view text);

// The value of a modifier that the header writes as an identifier or as the
// start of one. A value given without one (error 230) or that is none
// (error 60, a prefix 61) is reported against the class's source file and
// the given line, once per emit call however often it is read, and counts
// as absent. With `report` clear nothing is reported.
const char *identifierModifierValue(const Pass &pass, Entry *entry, const char *name, int line,
                                    IdentifierUse use = IdentifierUse::name, bool report = true);
// Reports a modifier value that is none (or given without a value), once
// per emit call, as identifierModifierValue does.
void reportBadIdentifier(const Pass &pass, Entry *entry, const char *name, const char *value,
                         int line, IdentifierUse use = IdentifierUse::name);

// The compiler's class prefix ("functionprefix"), empty when it has none
// or when it cannot start an identifier (reported by the pass settings).
const char *compilerClassPrefix();
// The leading text, the compiler's class prefix and the trailing text.
std::string classPrefixedName(const char *leading, const char *trailing);
// The text as one C string literal, its quotes, backslashes and control
// bytes escaped.
std::string cStringLiteral(const char *text);
// A text that is already one C string literal, or several side by side, is
// used as it stands; any other is made one (cStringLiteral).
std::string quoteString(const char *text);
// The entry's scope parts joined with "::", without the leading "::".
std::string scopedName(ServicePool &buffers, Entry *entry);

// The methods of the class's methodList, whatever their pass.
template <class Visit>
void forEachOwnMethod(const Pass &pass, Visit &&visit) {
    for (const MethodFacts &method : pass.methods) {
        if (method.reintroduced) break;
        visit(method);
    }
}
// The new methods of the pass, in the order of the new-method walk.
template <class Visit>
void forEachNewMethod(const Pass &pass, Visit &&visit) {
    for (const MethodFacts &method : pass.methods)
        if (method.isNewOfPass()) visit(method);
}

// Tables are opened by their first row. The rows of the migrated-method,
// non-internal data, procedure and select-inherited tables are separated by
// ",\n": a row starts with the table's head (a template) when it is the
// first, else with the separator, and `rows` counts it.
void startSeparatedRow(HeaderWriter &out, int32_t &rows, const char *head, ...)
    __attribute__((format(printf, 3, 4)));

// The prefix of a method's procedure name: the class prefix value for a
// "class" method (empty when the class has none), else the external prefix.
const char *procedurePrefix(Entry *method, const Pass &pass);
const char *procedurePrefix(const MethodFacts &method, const Pass &pass);

// A method's apply stub: named through "apply" and written elsewhere,
// generated through "generateapply" under a name methods may share, or the
// method's own. A stub name that is no identifier counts as not given.
struct ApplyStub {
    enum class Kind { named, generated, own };
    Kind kind;
    std::string name;
};
// An "apply" without a value is fatal.
ApplyStub applyStubOf(Entry *method, const Pass &pass);
// The name of a method's apply stub; "NULL" when the stubs are the kernel's.
std::string applyStubName(Entry *method, const Pass &pass);

// ---- The root class ----------------------------------------------------------

// The root class, every class's ancestor.
constexpr const char *rootClassName = "VEKObject";
bool isRootClass(const Entry *cls);

// ---- Initializer table --------------------------------------------------------
// The class's initializers of the given pass, in release order. An
// overriding initializer of a class without "shadow" is reported (228)
// against `diagnosticFile`: the file being compiled for the class's own
// table, the ancestor's source file for an ancestor's.
EntryList buildInitializerTable(Entry *cls, int passNumber);
EntryList buildInitializerTable(Entry *cls, int passNumber, const char *diagnosticFile);
// The pass's own table, from the facts of its methods.
EntryList buildInitializerTable(const Pass &pass);
void orderByReleaseOrder(EntryList *table, Entry *cls, int passNumber);

// ---- Direct-init classes ---------------------------------------------------------
// "directinitclasses" as listed, each name resolved; nothing is reported.
DirectInitList directInitList(const Pass &pass);

// ---- Driver and section writers ------------------------------------------------

// What every section writer is: it writes its part of the pass, reads the
// members of the pass it needs and fills only those marked as its own.
using SectionWriter = void(HeaderWriter &out, Pass &pass);

// Reads the pass's settings and values from the modifiers, writes the
// stub-default comment that opens the pass, and fetches the lists the
// sections share.
SectionWriter computePassSettings;
// The sections in header order: the header's table of contents.
SectionWriter writePass;

// The frame of the pass (header_frame.cpp), in header order: the include
// guard, the includes and pass-through text, the scope macro of method
// functions, the method count and the declaration of the class
// initialization routine; the instance-data structure with its GetData and
// access macros; the opening of the primary implementation section (which
// the closing lines close), the trace macro and the method macros; the
// definitions of the two class-data structures. Last, the two closing lines.
SectionWriter writeGuardIncludesAndScope, writeInstanceData, writeImplementationSupport,
    writeClassDataStructures, writeClosingLines;

SectionWriter writeApplyStubs, writeNewMethods;
// The methods inherited through the parents, each name once (pass.ancestors),
// with the reports of what they meet.
void buildAncestorMethodList(Pass &pass);
// The list, made now where buildAncestorMethodList left it for its first read.
const UniqueNameList &ancestorMethods(Pass &pass);
// The inherited declaration an override stands for, or null.
Entry *overriddenDeclaration(Pass &pass, Entry *method);
// Marks the names of the class's overrides as wanted.
void wantOverrideNames(FirstOfNames &names, Entry *cls);
SectionWriter writeOverriddenMethods;

// ---- Parent method calls

// The initializers, the destructor and the assignment operators, and any
// method carrying "init": their parents are called by other macros.
bool isSpecialLifecycleMethod(Entry *method);
// The typedef, the parent macros with their pointers and short forms, and
// the parents macro of one override; `args` is its short argument list and
// `introducerName` the class that introduced the method. Records the
// pointers it declares (pass.parentMethodPointers).
void writeParentCallMacros(HeaderWriter &out, Pass &pass, Entry *method, const char *args,
                           const char *introducerName);

// The heading of the class object's routines and structures, then the
// method registration tables; the class information; the class creation
// routine.
SectionWriter writeRegistrationTables, writeClassInfo, writeClassCreationRoutine;
// Assignment-operator macros (the BeginAssignmentOp macro and the
// ancestors' assignment macros, when the class overrides a default
// assignment operator in the pass), then the initializer and destructor
// macros.
SectionWriter writeInitializerMacros, writeAssignmentMacros;

// A macro through which the class calls a default lifecycle method of a
// direct-init ancestor when the ancestor's bit of the mask is set:
// "<Class>_<kind>_<Ancestor>_<method>(<parameters>)".
struct AncestorCall {
    const char *kind;           // "Init", "DeInit" or "Assign"
    const char *method;         // the method the macro is named for
    const char *parameters;     // the macro's parameters
    const char *infoType;       // the type of the control record's info
    const char *typedefMethod;  // the root class's method whose type the call takes
    const char *infoMember;     // the info member that holds the ancestor's method
    const char *arguments;      // the call's arguments after the object
};
// The root class's part is only to step past its info record; any other
// ancestor's method is called through the info record.
void writeAncestorCall(HeaderWriter &out, const char *className, const AncestorCall &call,
                       int maskBit, const Entry *ancestor);
void writeRootClassStep(HeaderWriter &out, const char *infoType);

}  // namespace derovod
