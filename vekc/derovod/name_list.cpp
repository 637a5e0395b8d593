#include "derovod/name_list.h"

#include <functional>

namespace derovod {

std::size_t NameIndex::slotOf(std::string_view name, std::size_t hash) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot].entry != nullptr &&
           (slots_[slot].hash != hash || slots_[slot].name != name))
        slot = (slot + 1) & mask;
    return slot;
}

void NameIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot &slot : old)
        if (slot.entry != nullptr) slots_[slotOf(slot.name, slot.hash)] = slot;
}

Entry *NameIndex::find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    return slots_[slotOf(name, std::hash<std::string_view>{}(name))].entry;
}

Entry *NameIndex::add(std::string_view name, Entry *entry) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t hash = std::hash<std::string_view>{}(name);
    Slot &slot = slots_[slotOf(name, hash)];
    if (slot.entry != nullptr) return slot.entry;
    slot = Slot{hash, name, entry};
    ++used_;
    return nullptr;
}

namespace {
std::string_view nameOf(const Entry *entry) { return entry->name != nullptr ? entry->name : ""; }
}  // namespace

void UniqueNameList::indexAll() const {
    for (; indexed_ < entries_.size(); ++indexed_)
        byName_.add(nameOf(entries_[indexed_]), entries_[indexed_]);
}

Entry *UniqueNameList::add(Entry *entry) {
    if (entry == nullptr) return nullptr;
    indexAll();
    if (Entry *listed = byName_.add(nameOf(entry), entry)) return listed;
    entries_.push_back(entry);
    ++indexed_;
    return nullptr;
}

void UniqueNameList::adopt(Entry *const *entries, std::size_t count) {
    entries_.assign(entries, entries + count);
    indexed_ = 0;
}

Entry *UniqueNameList::find(std::string_view name) const {
    indexAll();
    return byName_.find(name);
}

void FirstOfNames::want(std::string_view name, Entry *asker) {
    if (wanted_.add(name, asker) == nullptr) ++wantedCount_;
}

bool FirstOfNames::offer(std::string_view name, Entry *entry) {
    if (metCount_ == wantedCount_) return false;
    if (wants(name) && met_.add(name, entry) == nullptr) ++metCount_;
    return metCount_ != wantedCount_;
}

}  // namespace derovod
