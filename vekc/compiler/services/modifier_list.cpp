/*
 * Keeps a record's modifiers in order and finds them by name. set and both forms of find go
 * through findItem, which tries the first modifier in place, then the rest one by one or through
 * their index. set appends only when that search fails, so no name appears twice.
 */
#include "compiler/services/modifier_list.h"

#include <cstring>

namespace {

bool sameText(const char *a, const char *b) { return a == b || std::strcmp(a, b) == 0; }
bool sameText(const char *a, std::string_view b) { return a == b; }

}  // namespace

// The short lists compare texts in place; the index is asked only once a
// list is long.
template <class Name>
ModifierList::Item *ModifierList::findItem(Name name) const {
    auto *self = const_cast<ModifierList *>(this);
    if (first_.name == nullptr) return nullptr;
    if (sameText(first_.name, name)) return &self->first_;
    if (rest_ == nullptr) return nullptr;
    if (!rest_->byName.empty()) {
        auto found = rest_->byName.find(std::string_view(name));
        return found != rest_->byName.end() ? &rest_->items[found->second] : nullptr;
    }
    for (Item &item : rest_->items)
        if (sameText(item.name, name)) return &item;
    return nullptr;
}

const char *ModifierList::find(const char *name) const {
    if (name == nullptr) return nullptr;
    const Item *item = findItem(name);
    return item != nullptr ? item->value : nullptr;
}

const char *ModifierList::find(std::string_view name) const {
    const Item *item = findItem(name);
    return item != nullptr ? item->value : nullptr;
}

const ModifierList::Item *ModifierList::at(std::size_t index) const {
    if (first_.name == nullptr) return nullptr;
    if (index == 0) return &first_;
    // Index 0 is first_, so index 1 is items[0] and an index equal to the size is still valid.
    if (rest_ == nullptr || index > rest_->items.size()) return nullptr;
    return &rest_->items[index - 1];
}

void ModifierList::set(const char *name, const char *value) {
    if (Item *item = findItem(name)) {
        item->value = value;
        return;
    }
    if (first_.name == nullptr) {
        first_ = {name, value};
        return;
    }
    if (rest_ == nullptr) rest_ = std::make_unique<Rest>();
    rest_->items.push_back({name, value});
    std::size_t count = rest_->items.size();
    // The eighth item in rest_, the ninth modifier, builds the index for all eight; later ones are
    // added singly. The index stores positions, which stay right when the vector moves its items.
    if (count == indexedFrom) {
        for (std::size_t i = 0; i < count; ++i) rest_->byName.emplace(rest_->items[i].name, i);
    } else if (count > indexedFrom) {
        rest_->byName.emplace(name, count - 1);
    }
}
