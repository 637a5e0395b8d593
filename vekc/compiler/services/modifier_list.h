// The modifiers of one record: names and values, both interned, each name
// once, in the order first set.
//
// Most records carry one modifier or none, so the first one is held in
// place and costs no further block; a long list (a class with a modifier
// per inherited method) is indexed by name, so that a lookup, however many
// the record carries, takes constant time.
#pragma once

#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/modifier_list.h is private to libvekc"
#endif

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ModifierList {
    struct Item {
        const char *name;
        const char *value;
    };

    // The value of the named modifier, or null when the record does not
    // carry it. The name need not be interned.
    const char *find(const char *name) const;
    const char *find(std::string_view name) const;
    // The modifier at the index, in the order first set, or null past the
    // last one.
    const Item *at(std::size_t index) const;
    // Sets an interned name to an interned value; a name set again keeps
    // its place and takes the new value.
    void set(const char *name, const char *value);

private:
    // Lists longer than this are looked up through their index.
    static constexpr std::size_t indexedFrom = 8;
    struct Rest {
        std::vector<Item> items;  // the second modifier and later ones
        std::unordered_map<std::string_view, std::size_t> byName;  // into items, once indexed
    };
    template <class Name>
    Item *findItem(Name name) const;

    Item first_ = {nullptr, nullptr};
    std::unique_ptr<Rest> rest_;
};
