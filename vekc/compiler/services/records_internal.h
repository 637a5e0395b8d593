// The compilation's storage and the compiler-private data behind the records.
//
// Every record of a compilation lives in one Compilation object; resetting
// the compilation destroys it whole. The records that own nothing are made
// in its arena, which is released a block at a time and never piece by
// piece; the others sit in containers with stable element addresses
// (chunked stores, deques), so the pointers the emitter keeps stay valid for
// the whole compilation.
//
// Private words of Entry:
//   compilerWord12  EntryExtra * (shared by an entry and every copy of it)
//   compilerWord28  the owning class: of a method (the class whose methodList
//                   holds it, or the class a reintroduced copy was fetched
//                   for), of a parent reference (the class that lists it)
//   compilerWord32  the argument's type handle (TypeCode *)
//   compilerWord44  of a method: its last argument, where addArgument appends
//   compilerWord80  of a method: its ImplicitArguments *, or null for none
#pragma once

// The services library's own header: the front end, the command and the
// tools include builder.h and session.h.
#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/records_internal.h is private to libvekc"
#endif

#include <cstddef>
#include <deque>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <vector>

#include "compiler/services/builder.h"
#include "compiler/services/interned_map.h"
#include "compiler/services/modifier_list.h"
#include "compiler/services/session.h"
#include "compiler/services/text_storage.h"
#include "compiler/services/visible_methods.h"
#include "vekc_services.h"

// The compiler's type record; the emitter only passes it back to vekttc*.
struct TypeCode {
    const char *text;
    int kind;
    int size;
    int alignment;
    const char *shape;  // interned; typeShape
};

namespace vekc::internal {

// Reports the lines an emitter printed since the last report, while
// EmitterMessagesAsReports is active.
void reportEmitterMessages();

// Elements that never move, allocated a large chunk at a time: one
// allocation serves many records.
template <typename T, std::size_t chunkSize = 1024>
class ChunkedStore {
public:
    ChunkedStore() = default;
    ChunkedStore(const ChunkedStore &) = delete;
    ChunkedStore &operator=(const ChunkedStore &) = delete;
    ~ChunkedStore() {
        for (std::size_t i = 0; i < size_; ++i) at(i).~T();
    }

    template <typename... Args>
    T &emplace_back(Args &&...args) {
        if (size_ == chunks_.size() * chunkSize) chunks_.emplace_back(new Slot[chunkSize]);
        T *element = ::new (static_cast<void *>(&chunks_.back()[size_ % chunkSize]))
            T{std::forward<Args>(args)...};
        ++size_;
        return *element;
    }

private:
    struct Slot {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    T &at(std::size_t i) {
        return *std::launder(reinterpret_cast<T *>(&chunks_[i / chunkSize][i % chunkSize]));
    }

    std::vector<std::unique_ptr<Slot[]>> chunks_;
    std::size_t size_ = 0;
};

struct EntryExtra {
    // Classes.
    const char *ownName = nullptr;  // the C name, whatever the entry presents
    char **ownQualifiedName = nullptr;
    Entry *ownMetaclass = nullptr;
    bool presentingMeta = false;  // pass 1: the entry stands for its metaclass
    bool needsMetaPass = false;
    // The implicit metaclass's name and scope parts, made when first asked.
    const char *implicitMetaName = nullptr;
    char **implicitMetaQualifiedName = nullptr;
    TypeCode *classType = nullptr;
    const char *functionPrefix = nullptr;  // "functionprefix", or null
    std::vector<Entry *> reintroduced;
    // The class's own methods and their names in methodList's order, so that
    // a walk of many classes reads this array instead of every entry.
    struct OwnMethod {
        Entry *method;
        const char *name;
    };
    std::vector<OwnMethod> ownMethods;
    std::map<std::pair<std::string, bool>, std::string> passthru;  // (key, after) -> text
    // Modules.
    std::vector<Entry *> members;
    // The last node of each chain the builder appends to, so that appending
    // is not a walk of the chain.
    struct {
        void *parents = nullptr;
        void *methods = nullptr;
        void *data = nullptr;
        void *inherited = nullptr;
        void *releaseOrder = nullptr;
        void *dataGroups[3] = {};
    } tails;
    // The inherited-method cells end in another class's (shared) cells.
    bool sharesInherited = false;
    // The first data item of each name.
    vekc::InternedMap<Entry *> dataByName;
};

// The implicit arguments of methods (", ev" for IDL methods): one record
// for each distinct list, shared by every method that takes it.
struct ImplicitArguments {
    std::vector<const char *> declarations;  // interned
    std::vector<const char *> names;
    // ",ev": the names as vektimplicitArgs gives them, joined at its first call.
    mutable const char *joinedNames = nullptr;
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

// How vektgetNonRepeatedParent lists one class's parents in one pass: for
// each parent reference, where the name it goes by first appears among the
// parents and how many distinct names come before that. Made once per
// class and pass, so that asking for every parent takes linear time.
struct ParentListing {
    struct Place {
        std::size_t firstPosition;  // of the name among the parents
        std::size_t rank;           // distinct names before its first position
    };
    int pass = -1;
    std::size_t generation = 0;
    const EntryCell *firstCell = nullptr;
    struct Parent {
        const Entry *reference;
        const char *name;       // as the pass names it
        const char *interned;   // the same text, interned
        Place first;            // of that name
        bool firstOfReference;  // the reference is at no earlier position
    };
    InternedMap<Place> names;                           // interned name -> its first place
    InternedMap<std::size_t, const Entry *> positions;  // parent reference -> its first position
    std::vector<Parent> parents;                        // by position
    std::size_t next = 0;                               // the position after the last one asked for
};

// The ancestors of one class by every name vektAncestorClass knows them by
// (own name, scoped name, simple name): the first met, breadth first.
struct AncestorNames {
    const Entry *cls = nullptr;
    std::size_t generation = 0;
    InternedMap<Entry *> byName;  // interned name -> the first ancestor of it
};

struct Compilation {
    // The records that own nothing (entries, cells, types), the interned
    // names and lasting copies: released at once with the compilation.
    Arena storage;
    InternTable strings;  // interned names, in storage
    // The records that own containers, destroyed with the compilation.
    ChunkedStore<EntryExtra, 256> extras;
    ChunkedStore<ModifierList> modifierLists;
    std::unordered_map<std::string, TypeCode *> typesByDescription;  // by makeType's key
    // Texts formed once per use and copied on: kept so forming allocates once.
    std::string typeKey;
    std::deque<std::vector<char *>> nameArrays;
    char **classObjectQualifiedName = nullptr;  // where the class-object class has none
    std::deque<ImplicitArguments> implicitArguments;
    std::deque<StabData> stabs;
    std::deque<std::vector<char>> stabEntries;

    // The parent listings by class; a change of a class's parents or of a
    // metaclass (which renames parents in the metaclass pass) makes them
    // all stale.
    std::unordered_map<const Entry *, ParentListing> parentListings;
    std::size_t parentNamesGeneration = 0;
    AncestorNames ancestorNames;        // of the class last asked about many ancestors
    std::size_t reintroducedAdded = 0;  // every addReintroducedMethod
    VisibleMethodLists visibleMethods;
    InheritedMethodNames inheritedMethodNames;
    std::size_t inheritedCellsChanged = 0;  // every inherited cell added or list shared
    std::size_t modifiersSet = 0;           // every modifier set on an entry

    std::vector<std::pair<std::string, std::string>> cDeclarations;  // guard, text
    std::unordered_set<std::string> cDeclarationGuards;

    std::vector<Entry *> classes;
    std::unordered_map<std::string_view, Entry *> classesByName;  // by C name, the first one made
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
// The implicit arguments of a method (none for other entries).
const ImplicitArguments &implicitArgumentsOf(const Entry *method);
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
