// How both emitters read the compiler's records: pass membership, the
// kinds of methods, modifier values, and the lists the compiler hands over.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "vekc_services.h"

namespace emitter_support {

// The pass numbers: the class's own pass, then its metaclass's.
constexpr int classPassNumber = 0;
constexpr int metaclassPassNumber = 1;

// Whether the entry belongs to the pass: it carries "class" exactly in the
// metaclass pass.
bool belongsToPass(Entry *entry, int passNumber);

// An entry is an override when it is of the override kind or names the
// method it overrides, whatever its kind.
inline bool isOverride(const Entry *method) {
    return method->kind == kindOverrideMethod || method->overriddenMethod != nullptr;
}
inline bool isNewMethod(const Entry *method) {
    return method->kind == kindNewMethod && method->overriddenMethod == nullptr;
}

// The class entry a parent reference stands for.
inline Entry *parentClassOf(const Entry *parentReference) { return parentReference->parentClass; }

// The type of a class's class object: its explicit metaclass, else the
// class-object class.
constexpr const char *defaultMetaclassName = "VEKClass";
inline const char *metaclassNameOf(const Entry *cls) {
    return cls->metaclass != nullptr ? cls->metaclass->name : defaultMetaclassName;
}

// The file that declares the class: where its methods' diagnostics point.
const char *classSourceFile(const Entry *cls);

// Which of the named modifiers (at most 32) the entry carries: bit i for
// names[i], and when `values` is given, values[i] the value as vektgetatt
// gives it (null when absent). Where the host lists an entry's modifiers
// they are read in one walk, else each name is looked up; the answer is
// the same.
uint32_t carriedModifiers(Entry *entry, const char *const *names, uint32_t count,
                          const char **values = nullptr);

// A modifier given without a value reads as "\x01".
inline bool hasNoValue(const char *value) { return value != nullptr && value[0] == '\x01'; }
// A modifier's value as written; one given without a value counts as absent.
const char *givenValue(Entry *entry, const char *name);

// The class an inherited method's implementation is taken from: a class
// modifier named after the method holds "migrate=<class>". The rest of the
// value as it stands (the front end checks that it names a class), or null.
const char *migrationSource(Entry *cls, const Entry *method);

// The class's "migrate=" modifiers, read once. Where the host lists an
// entry's modifiers only the class's own are read, so a class that
// migrates nothing asks nothing of its inherited methods; elsewhere each
// method is asked about (migrationSource).
class MigrationSources {
public:
    explicit MigrationSources(Entry *cls);
    // Whether no method can be migrated.
    bool none() const { return listed_ && byMethod_.empty(); }
    // What migrationSource gives for the method.
    const char *of(const Entry *method) const;

private:
    Entry *cls_;
    bool listed_ = false;  // byMethod_ holds every migration of the class
    std::unordered_map<std::string_view, const char *> byMethod_;
};

// The inherited methods the class migrates, each with the class it takes
// the implementation from: in the metaclass pass the class-object class's
// methods too.
template <class Visit>
void forEachMigration(Entry *cls, int passNumber, Visit &&visit) {
    MigrationSources sources(cls);
    if (sources.none()) return;
    auto visitMigrated = [&](Entry *method) {
        if (const char *source = sources.of(method)) visit(method, source);
    };
    for (EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next)
        visitMigrated(cell->entry);
    if (passNumber == metaclassPassNumber && vektvekcls != nullptr)
        for (Entry *method = vektvekcls->methodList; method != nullptr; method = method->next)
            visitMigrated(method);
}

// Data that the run time registers by name: "public" or "private".
bool isNonInternalData(Entry *data);

// The stem of a file name: "dir/hello.idl" gives "hello".
inline std::string_view fileStem(std::string_view path) {
    if (std::size_t slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    if (std::size_t dot = path.rfind('.'); dot != std::string_view::npos && dot != 0)
        path = path.substr(0, dot);
    return path;
}

// Releases the items array of a list the emitter built.
void releaseItemsArray(EntryList &list);
// Releases each item, then the items array, of a list the compiler handed
// over (reintroduced methods).
void releaseItemsAndArray(EntryList &list);

// A list the compiler hands over, released with its items when it goes.
class OwnedEntryList {
public:
    explicit OwnedEntryList(EntryList list) : list_(list) {}
    ~OwnedEntryList() { releaseItemsAndArray(list_); }
    OwnedEntryList(const OwnedEntryList &) = delete;
    OwnedEntryList &operator=(const OwnedEntryList &) = delete;

    const EntryList &list() const { return list_; }
    uint32_t size() const { return list_.count; }
    Entry *operator[](uint32_t i) const { return list_.items[i]; }
    // The first item of the name, or null.
    Entry *find(const char *name) const;

private:
    EntryList list_;
};

}  // namespace emitter_support
