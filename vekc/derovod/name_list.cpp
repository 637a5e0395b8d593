/*
 * Maps names to entries in an open-addressed hash array and builds two lists on it: one keeps the
 * order of adding and indexes late, the other tells a walk to stop once the wanted names are met.
 * A lookup hashes the name, then probes slot by slot until it meets the name or a free slot. A
 * null entry marks a free slot, so callers must list real entries. Names are held as pointers, so
 * their text must outlive the index.
 */
#include "derovod/name_list.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace derovod {

namespace {
const char *textOf(const char *name) { return name != nullptr ? name : ""; }
}  // namespace

// By pointer, the low bits of the product are shifted out because slotOf masks from the low end,
// where aligned pointers differ little.
std::size_t NameIndex::hashOf(const char *name) const {
    if (keys_ == NameKeys::interned)
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name)) *
             0x9e3779b97f4a7c15u) >>
            16);
    return std::hash<std::string_view>{}(textOf(name));
}

bool NameIndex::same(const Slot &slot, const char *name, std::size_t hash) const {
    if (keys_ == NameKeys::interned) return slot.name == name;
    return slot.hash == hash && std::strcmp(textOf(slot.name), textOf(name)) == 0;
}

std::size_t NameIndex::slotOf(const char *name, std::size_t hash) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot].entry != nullptr && !same(slots_[slot], name, hash))
        slot = (slot + 1) & mask;
    return slot;
}

// Sizes run 64, 128, 256: the mask in slotOf needs a power of two.
void NameIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot &slot : old)
        if (slot.entry != nullptr) slots_[slotOf(slot.name, slot.hash)] = slot;
}

Entry *NameIndex::find(const char *name) const {
    if (slots_.empty()) return nullptr;
    return slots_[slotOf(name, hashOf(name))].entry;
}

Entry *NameIndex::add(const char *name, Entry *entry) {
    // With 64 slots the 33rd name gives 66 > 64 and doubles the array, so a probe always finds a
    // free slot.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t hash = hashOf(name);
    Slot &slot = slots_[slotOf(name, hash)];
    if (slot.entry != nullptr) return slot.entry;
    slot = Slot{hash, name, entry};
    ++used_;
    return nullptr;
}

void UniqueNameList::indexAll() const {
    for (; indexed_ < entries_.size(); ++indexed_)
        byName_.add(names_[indexed_], entries_[indexed_]);
}

Entry *UniqueNameList::add(Entry *entry) {
    if (entry == nullptr) return nullptr;
    // Adopted names must be indexed first, or a duplicate of one would be appended.
    indexAll();
    if (Entry *listed = byName_.add(entry->name, entry)) return listed;
    entries_.push_back(entry);
    names_.push_back(entry->name);
    ++indexed_;
    return nullptr;
}

void UniqueNameList::adopt(Entry *const *entries, const char *const *names, std::size_t count) {
    entries_.assign(entries, entries + count);
    if (names != nullptr) {
        names_.assign(names, names + count);
    } else {
        names_.clear();
        names_.reserve(count);
        for (Entry *entry : entries_) names_.push_back(entry->name);
    }
    indexed_ = 0;
}

Entry *UniqueNameList::find(const char *name) const {
    indexAll();
    return byName_.find(name);
}

void FirstOfNames::want(const char *name, Entry *asker) {
    if (wanted_.add(name, asker) == nullptr) ++wantedCount_;
}

bool FirstOfNames::offer(const char *name, Entry *entry) {
    if (metCount_ == wantedCount_) return false;
    if (wants(name) && met_.add(name, entry) == nullptr) ++metCount_;
    return metCount_ != wantedCount_;
}

}  // namespace derovod
