// The compilation's storage and the compiler-private data behind the records.
//
// Every record of a compilation lives in one Compilation object; resetting
// the compilation destroys it whole. Containers with stable element
// addresses (deques, node-based sets) hold the records, so the pointers the
// emitter keeps stay valid for the whole compilation.
//
// Private words of Entry:
//   compilerWord12  EntryExtra * (shared by an entry and every copy of it)
//   compilerWord28  the owning class: of a method (the class whose methodList
//                   holds it, or the class a reintroduced copy was fetched
//                   for), of a parent reference (the class that lists it)
//   compilerWord32  the argument's type handle (TypeCode *)
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builder.h"
#include "session.h"
#include "vekc_services.h"

// The compiler's type record; the emitter only passes it back to vekttc*.
struct TypeCode {
    const char *text;
    int kind;
    int size;
    int alignment;
};

struct ModifierList {
    std::vector<std::pair<const char *, const char *>> items;  // name, value (interned)
};

namespace vekc::internal {

struct EntryExtra {
    // Classes.
    const char *ownName = nullptr;        // the C name, whatever the entry presents
    char **ownQualifiedName = nullptr;
    Entry *ownMetaclass = nullptr;
    bool presentingMeta = false;          // pass 1: the entry stands for its metaclass
    bool needsMetaPass = false;
    TypeCode *classType = nullptr;
    const char *functionPrefix = nullptr;  // "functionprefix", or null
    std::vector<Entry *> reintroduced;
    std::map<std::pair<std::string, bool>, std::string> passthru;  // (key, after) -> text
    // Modules.
    std::vector<Entry *> members;
    // Methods.
    std::vector<const char *> implicitDeclarations;
    std::vector<const char *> implicitNames;
};

struct StabData {
    int entrySize = 0;
    std::unordered_map<std::string, char *> byKey;
    std::vector<char *> inOrder;
    std::size_t cursor = 0;
};

// How many of the compilation's records already carry their type codes.
struct TypeCodeProgress {
    std::size_t classes = 0;
    std::size_t methods = 0;
    std::size_t arguments = 0;
};

struct Compilation {
    std::unordered_set<std::string> strings;  // interned names
    std::deque<std::string> texts;            // lasting copies that are not interned
    std::deque<Entry> entries;
    std::deque<EntryCell> entryCells;
    std::deque<OrderCell> orderCells;
    std::deque<EntryExtra> extras;
    std::deque<ModifierList> modifierLists;
    std::deque<TypeCode> types;
    std::deque<std::vector<char *>> nameArrays;
    std::deque<RelatedClassRecord> relatedRecords;
    std::deque<StabData> stabs;
    std::deque<std::vector<char>> stabEntries;

    // The last node of every chain the builder appends to, by the address of
    // the chain's head, so that appending is not a walk of the chain.
    std::unordered_map<const void *, void *> chainTails;
    // Chains that end in another chain's nodes (shared inherited methods).
    std::unordered_set<const void *> sharedChains;
    // The first data item of each name, by class.
    std::unordered_map<const Entry *, std::unordered_map<const char *, Entry *>> dataByName;

    std::vector<Entry *> classes;
    std::vector<Entry *> methods;
    std::vector<Entry *> arguments;
    ModifierList globalModifiers;
    TypeCode *voidType = nullptr;
    Stab symbolTable = {};
    int typeCodeCreations = 0;
    TypeCodeProgress typeCodesDone;
};

Compilation &compilation();

char *internText(std::string_view text);
char *lastingText(std::string_view text);
EntryExtra &extraOf(Entry *entry);
Entry *ownerOf(const Entry *entry);
inline TypeCode *typeOf(void *handle) { return static_cast<TypeCode *>(handle); }

// The name a class's metaclass goes by: its explicit metaclass, "M_" + name
// for an implicit one, else the class-object class.
const char *metaclassNameOf(Entry *cls);

// Copies the text into a caller buffer of VEKT_TEXT_BUFFER_SIZE bytes; a text
// that does not fit is reported (229) and the buffer gets "".
char *fillBuffer(char *buffer, const std::string &text, const char *subject);

// The file's name without its directory and its last extension
// ("src/a.b.idl" -> "a.b"); a name that starts with its only dot keeps it.
std::string_view fileStem(std::string_view path);

// The first occurrence of name as a whole identifier in text, or npos.
std::size_t findIdentifier(std::string_view text, std::string_view name);

void resetSession();  // forgets the recorded diagnostics

}  // namespace vekc::internal
