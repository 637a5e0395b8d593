// The class's initializers in release order. Their order is the index of
// each initializer in the list the class registers with the run time, and the
// headers of derived classes reach an ancestor's initializer by that index,
// so it must not depend on anything but the class definition.
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "derovod/emitter.h"

namespace derovod {

namespace {

constexpr uint32_t initialCapacity = 100;

Entry **allocateItems(uint32_t count) {
    return static_cast<Entry **>(vektsmalloc(count * sizeof(Entry *), 0));
}

void append(EntryList &table, Entry *method) {
    if (table.count == table.capacity) {
        uint32_t grown = table.capacity * 2;
        Entry **items = allocateItems(grown);
        std::memcpy(items, table.items, table.count * sizeof(Entry *));
        vektsmfree(table.items, 0);
        table.items = items;
        table.capacity = grown;
    }
    table.items[table.count++] = method;
}

// The first item of each name in a list, so that a long release order finds
// each name in constant time.
class FirstByName {
public:
    explicit FirstByName(const EntryList &list) {
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.items[i] != nullptr && list.items[i]->name != nullptr)
                first_.emplace(list.items[i]->name, list.items[i]);
    }
    Entry *find(const char *name) const {
        auto found = first_.find(name);
        return found != first_.end() ? found->second : nullptr;
    }

private:
    std::unordered_map<std::string_view, Entry *> first_;
};

}  // namespace

EntryList buildInitializerTable(Entry *cls, int passNumber) {
    return buildInitializerTable(cls, passNumber, vektfilePath);
}

namespace {

// The table's next row, when a method that carries "init" is an
// initializer of the pass; an override of a class without "shadow" is
// reported instead.
void appendInitializer(EntryList &table, Entry *cls, Entry *method, int passNumber,
                       const char *diagnosticFile) {
    if (isDefaultInitializer(method->name)) return;
    if (!belongsToPass(method, passNumber)) return;
    if (isOverride(method) && modifier(cls, "shadow") == nullptr) {
        vektmrierror(diagnosticFile, method->line, diag::initializer_overrides_inherited,
                     method->name, static_cast<char *>(nullptr));
        return;
    }
    append(table, method);
}

}  // namespace

EntryList buildInitializerTable(Entry *cls, int passNumber, const char *diagnosticFile) {
    EntryList table{initialCapacity, 0, allocateItems(initialCapacity)};
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (modifier(method, "init") != nullptr)
            appendInitializer(table, cls, method, passNumber, diagnosticFile);
    orderByReleaseOrder(&table, cls, passNumber);
    return table;
}

EntryList buildInitializerTable(const Pass &pass) {
    EntryList table{initialCapacity, 0, allocateItems(initialCapacity)};
    forEachOwnMethod(pass, [&](const MethodFacts &method) {
        if (method.carries(MethodFacts::init))
            appendInitializer(table, pass.cls, method.entry, pass.number, vektfilePath);
    });
    orderByReleaseOrder(&table, pass.cls, pass.number);
    return table;
}

void orderByReleaseOrder(EntryList *table, Entry *cls, int passNumber) {
    if (table->count == 0) return;

    Entry **ordered = allocateItems(table->count);
    uint32_t placedCount = 0;
    std::unordered_set<Entry *> placed;
    auto place = [&](Entry *initializer) {
        // A second cell leading to the same initializer places nothing.
        if (initializer != nullptr && placed.insert(initializer).second)
            ordered[placedCount++] = initializer;
    };

    emitter_support::OwnedEntryList reintroduced(vektGetReintroducedMethods(cls));
    FirstByName reintroducedByName(reintroduced.list());
    FirstByName initializerByName(*table);
    for (OrderCell *cell = cls->releaseOrder;
         cell != nullptr && (cell->name != nullptr || cell->entry != nullptr); cell = cell->next) {
        if (cell->name == nullptr) cell->name = vektstringFmt("no_name");
        Entry *method = cell->entry != nullptr ? cell->entry : reintroducedByName.find(cell->name);
        if (method == nullptr) {
            place(initializerByName.find(cell->name));
            continue;
        }
        // Most cells name no initializer: their method's pass is not asked.
        Entry *initializer = initializerByName.find(method->name);
        if (initializer != nullptr && belongsToPass(method, passNumber)) place(initializer);
    }

    for (uint32_t i = 0; i < table->count; ++i)
        if (placed.count(table->items[i]) == 0) ordered[placedCount++] = table->items[i];

    vektsmfree(table->items, 0);
    table->items = ordered;
    table->capacity = table->count;
}

}  // namespace derovod
