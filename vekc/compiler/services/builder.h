// Building the compiler's records.
//
// The front end builds the parse tree through these calls, and so do unit
// tests that need shapes the IDL cannot express. Every record, string and
// type made here belongs to the current compilation and lives until
// vekc::resetCompilation() (session.h). Names are interned: equal names share
// one string, so an override carries the very name string of the method it
// overrides.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "vekc_records.h"

namespace vekc {

// A modifier value: a text, or none (the modifier was written without a
// value; it then reads as "\x01").
using ModifierValue = std::optional<std::string_view>;

// The type kinds are the interface's (TypeKind, vekc_records.h); builder
// callers may also name them vekc::typeLong and so on.
using enum ::TypeKind;

// A type as the compiler knows it: the C text of a declaration, and the
// size, kind and alignment of a 32-bit target. The returned handle is what
// a method's fileOrType holds; the emitter's typeCode fields get it only
// through vektcreateTypeCodes.
struct TypeDescription {
    std::string_view text;  // e.g. "long", "char*", "struct Point"
    int kind = typeLong;
    int size = 4;
    int alignment = 4;
    // What a compiled client sees of the type ("long", "struct{long;double;}"):
    // equal for two names of one structure. Empty: the text.
    std::string_view shape = {};
};
void *makeType(const TypeDescription &type);
void *voidType();  // "void"
// A type's C text and shape ("" for a null type).
const char *typeText(const void *type);
const char *typeShape(const void *type);
// The type of a method (its return type), an argument or a data item; null
// for other entries.
void *typeOfEntry(const Entry *entry);

const char *intern(std::string_view text);
// A text interned already (intern()): a builder call given one keeps the
// pointer instead of interning the text again.
struct InternedText {
    explicit InternedText(const char *interned) : text(interned) {}
    const char *text;
};
// The interned string of the text, or null when no record holds the text:
// a lookup keyed by interned names asks this first and interns nothing.
const char *findInterned(std::string_view text);

// Classes and modules. qualifiedName holds the IDL scope parts, outermost
// first; the class's name is its C identifier (the parts joined with "_").
Entry *makeClass(const std::vector<std::string_view> &qualifiedName, std::string_view sourceFile);
Entry *makeModule(std::string_view name);
// Every class of the compilation, in the order made.
const std::vector<Entry *> &compilationClasses();
void addModuleMember(Entry *module, Entry *member);  // classes and nested modules, in order
const std::vector<Entry *> &moduleMembers(Entry *module);

// The class's own type (classTypeCode, after vektcreateTypeCodes).
void setClassType(Entry *cls, void *type);
void setMetaclass(Entry *cls, Entry *metaclass);
void setRelatedClass(Entry *cls, std::string_view relatedClassName);
// Whether the class gets a metaclass pass (vektimplicitMeta). The tree
// builder sets it when a method or data item carries "class".
void setImplicitMeta(Entry *cls, bool needsMetaPass);

// Parents in declaration order; returns the parent reference entry.
Entry *addParent(Entry *cls, Entry *parentClass);

// Methods. kind is kindNewMethod or kindOverrideMethod. The method's
// introducedBy is the class (for a new method) unless set otherwise.
Entry *addMethod(Entry *cls, std::string_view name, void *returnType, int line,
                 int kind = kindNewMethod);
Entry *addMethod(Entry *cls, InternedText name, void *returnType, int line,
                 int kind = kindNewMethod);
// An override of `inherited` in cls: kindOverrideMethod, the inherited
// method's name string and signature, overriddenMethod = inherited and
// introducedBy = the class that introduced it.
Entry *addOverride(Entry *cls, Entry *inherited, int line);
// Explicit arguments in order; declaration is the whole parameter
// declaration ("long v[10]"), mode 1 = in, 2 = out, 3 = inout.
Entry *addArgument(Entry *method, std::string_view name, std::string_view declaration, void *type,
                   int mode);
Entry *addArgument(Entry *method, InternedText name, InternedText declaration, void *type,
                   int mode);
// Implicit arguments follow the target in calls (", ev" for IDL methods).
void setImplicitArguments(Entry *method, std::initializer_list<std::string_view> declarations,
                          std::initializer_list<std::string_view> names);
// One list of implicit arguments, made once and given to many methods
// (the record is the services' own).
namespace internal {
struct ImplicitArguments;
}
using ImplicitArgumentList = internal::ImplicitArguments;
const ImplicitArgumentList *
implicitArgumentList(std::initializer_list<std::string_view> declarations,
                     std::initializer_list<std::string_view> names);
void setImplicitArguments(Entry *method, const ImplicitArgumentList *list);
void setIntroducedBy(Entry *method, Entry *cls);

// Instance data (and "staticdata" items), chained in declaration order.
Entry *addData(Entry *cls, std::string_view name, std::string_view declaration, void *type);

// Inherited methods (the cells of inheritedMethods), and methods that the
// class reintroduces (vektGetReintroducedMethods hands out copies).
void addInheritedMethod(Entry *cls, Entry *method);
// Ends the class's inherited-method cells with another class's cells,
// shared, not copied: nothing may be appended to the class's list after.
void shareInheritedMethods(Entry *cls, EntryCell *cells);
void addReintroducedMethod(Entry *cls, Entry *method);

// Release order: cells in order; entry may be null (looked up by name).
OrderCell *addReleaseOrderCell(Entry *cls, const char *name, Entry *entry);
OrderCell *addReleaseOrderCell(Entry *cls, InternedText name, Entry *entry);
// The three data-name chains hang off the first release-order cell
// (made empty when the class has none yet). group is 1, 2 or 3.
void addDataGroupName(Entry *cls, int group, std::string_view dataName);

// Modifiers of any entry (class, method, data, parent reference).
void addModifier(Entry *entry, std::string_view name, ModifierValue value = std::nullopt);
// A modifier whose value no other entry carries (a method's descriptor):
// the parts are joined straight into the compilation's storage, not
// interned.
void addOwnModifier(Entry *entry, std::string_view name,
                    std::initializer_list<std::string_view> valueParts);
void addOwnModifier(Entry *entry, InternedText name,
                    std::initializer_list<std::string_view> valueParts);
// Whether the entry carries the modifier, with or without a value.
bool hasModifier(const Entry *entry, std::string_view name);
bool hasModifier(const Entry *entry, InternedText name);

// Pass-through text: key "C.xih" or "C.ih", written before ("!after") or
// after ("after") the scope macro.
void addPassthru(Entry *cls, std::string_view key, bool after, std::string_view text);

// The C declarations of the compilation's types, constants and interface
// types, for the usage headers (vektemitDeclarations): each under its guard
// macro, in declaration order; a guard given twice keeps its first text.
void addCDeclaration(std::string_view guard, std::string_view text);

// Global modifiers of the compilation (-m NAME[=VALUE]).
void setGlobalModifier(std::string_view name, ModifierValue value = std::nullopt);

// The class's "functionprefix": the class prefix (vektclassPrefix) while
// the class is emitted (emitEntry, session.h).
void setFunctionPrefix(Entry *cls, std::string_view prefix);

// The compiler's globals: source path and stem, class prefix, the
// class-object class.
// Sets vektfilePath and vektfileStem; the stem is the path's base name
// without its last extension unless given (standard input has none).
void setSourceFile(std::string_view path, std::optional<std::string_view> stem = std::nullopt);
void setClassPrefix(std::string_view prefix);
void setClassObjectClass(Entry *cls);  // vektvekcls
// Whether emitters report a method name inherited from two different
// introducers (the bit of value 2 in byte 160 of vektg_f, set when off).
void setInheritanceConflictCheck(bool on);

}  // namespace vekc
