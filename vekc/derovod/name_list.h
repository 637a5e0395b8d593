// Entries listed by name: an index from names to entries, and an ordered
// list that holds each name once.
#pragma once

#include <cstddef>
#include <vector>

#include "vekc_records.h"

namespace derovod {

// How names are told apart: by their text, or by their pointer where the
// host interns them (equal names are one string), which reads no name's
// text. A null name is the empty name by text; by pointer it is a name of
// its own, as an interning host names every method.
enum class NameKeys { text, interned };

// Names to entries in one open-addressed array: no allocation per name, so
// the lists a pass builds for every ancestor method stay cheap.
class NameIndex {
public:
    explicit NameIndex(NameKeys keys = NameKeys::text) : keys_(keys) {}
    Entry *find(const char *name) const;
    // Lists the entry under the name unless the name is taken; returns the
    // entry already listed, or null when this one was added.
    Entry *add(const char *name, Entry *entry);

private:
    struct Slot {
        std::size_t hash = 0;
        const char *name = nullptr;
        Entry *entry = nullptr;
    };
    std::size_t hashOf(const char *name) const;
    bool same(const Slot &slot, const char *name, std::size_t hash) const;
    std::size_t slotOf(const char *name, std::size_t hash) const;
    void grow();

    NameKeys keys_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Entries in the order they are added, each name once (the first entry of
// a name stands for it); names are looked up in constant time. Each
// entry's name is kept beside it, so a walk of the names reads no entry.
class UniqueNameList {
public:
    explicit UniqueNameList(NameKeys keys = NameKeys::text) : byName_(keys) {}
    // Appends the entry unless one of its name is listed; returns the entry
    // already listed under that name, or null when it was appended (or is
    // null).
    Entry *add(Entry *entry);
    // Fills an empty list with entries whose names all differ, in order,
    // with their names where the caller has them (else each entry's own).
    // They are indexed only when a name is first looked up or added, so a
    // list that is only walked costs no index.
    void adopt(Entry *const *entries, const char *const *names, std::size_t count);
    Entry *find(const char *name) const;
    const std::vector<Entry *> &entries() const { return entries_; }
    // The name of each entry, index for index.
    const std::vector<const char *> &names() const { return names_; }
    bool empty() const { return entries_.empty(); }

private:
    void indexAll() const;

    std::vector<Entry *> entries_;
    std::vector<const char *> names_;
    mutable NameIndex byName_;
    mutable std::size_t indexed_ = 0;  // entries_ before this are in byName_
};

// The first entry of each of a few names among many entries met in order:
// a class asks for the names it overrides among the many methods it
// inherits, so only those names are indexed, and the walk of the entries
// ends once each has been met.
class FirstOfNames {
public:
    explicit FirstOfNames(NameKeys keys = NameKeys::text) : wanted_(keys), met_(keys) {}
    // A name to look for, and the entry that asks for it; before the first
    // offer.
    void want(const char *name, Entry *asker);
    bool wants(const char *name) const { return wanted_.find(name) != nullptr; }
    // Offers the next entry; false once every name wanted has been met.
    bool offer(const char *name, Entry *entry);
    // The first entry offered under a wanted name, or null.
    Entry *find(const char *name) const { return met_.find(name); }

private:
    NameIndex wanted_;
    NameIndex met_;
    std::size_t wantedCount_ = 0;
    std::size_t metCount_ = 0;
};

}  // namespace derovod
