/*
 * Answers questions about compiler entries by way of the compiler's modifier lookups, and releases
 * the lists that emitters build or are handed. Where the host can list an entry's modifiers, the
 * modifier set and the migration map are each gathered in one walk; otherwise each name is looked
 * up by itself. The texts given back are the host's own strings or point into them, and nothing
 * here copies or frees them.
 */
#include "emitter_support/records.h"

#include <algorithm>
#include <cstring>

#include "emitter_support/host_extensions.h"

namespace emitter_support {

// Both sides are booleans, so an entry without "class" belongs to any pass number other than the
// metaclass one.
bool belongsToPass(Entry *entry, int passNumber) {
    bool carriesClass = vektgetatt(entry, "class") != nullptr;
    return carriesClass == (passNumber == metaclassPassNumber);
}

uint32_t carriedModifiers(Entry *entry, const char *const *names, uint32_t count,
                          const char **values) {
    uint32_t carried = 0;
    // The walk below writes only the values it finds, so absent ones must be null beforehand.
    if (values != nullptr) std::fill(values, values + count, nullptr);
    auto take = [&](uint32_t i, const char *value) {
        carried |= 1u << i;
        if (values != nullptr) values[i] = value;
    };
    if (!hostListsModifiers()) {
        for (uint32_t i = 0; i < count; ++i)
            if (const char *value = vektgetatt(entry, names[i])) take(i, value);
        return carried;
    }
    const char *value = nullptr;
    // The list ends at the first null name. Comparing first characters spares most strcmp calls.
    for (uint32_t at = 0; const char *listed = vektmodifierAt(entry, at, &value); ++at)
        for (uint32_t i = 0; i < count; ++i)
            if (listed[0] == names[i][0] && std::strcmp(listed, names[i]) == 0) {
                take(i, value);
                break;
            }
    return carried;
}

const char *classSourceFile(const Entry *cls) {
    if (cls != nullptr && cls->sourceFile != nullptr) return cls->sourceFile;
    return vektfilePath;
}

const char *givenValue(Entry *entry, const char *name) {
    const char *value = vektgetatt(entry, name);
    return hasNoValue(value) ? nullptr : value;
}

namespace {

// The class named in a modifier value after "migrate=", or null.
const char *migrationSourceIn(const char *value) {
    static constexpr char marker[] = "migrate=";
    const char *found = value != nullptr ? std::strstr(value, marker) : nullptr;
    // Points into the value just past the marker: "x,migrate=Foo" gives "Foo", and whatever
    // follows the class name stays attached.
    return found != nullptr ? found + std::strlen(marker) : nullptr;
}

}  // namespace

const char *migrationSource(Entry *cls, const Entry *method) {
    return method->name != nullptr ? migrationSourceIn(vektgetatt(cls, method->name)) : nullptr;
}

MigrationSources::MigrationSources(Entry *cls) : cls_(cls) {
    if (!hostListsModifiers()) return;
    // Set even when the walk finds nothing, since an empty map then proves that the class migrates
    // nothing.
    listed_ = true;
    const char *value = nullptr;
    // The keys are views of the host's name strings, which must outlive this object. Of two
    // entries with one name, emplace keeps the first.
    for (uint32_t i = 0; const char *name = vektmodifierAt(cls, i, &value); ++i)
        if (const char *source = migrationSourceIn(value)) byMethod_.emplace(name, source);
}

const char *MigrationSources::of(const Entry *method) const {
    if (!listed_) return migrationSource(cls_, method);
    if (byMethod_.empty() || method->name == nullptr) return nullptr;
    auto found = byMethod_.find(method->name);
    return found != byMethod_.end() ? found->second : nullptr;
}

bool isNonInternalData(Entry *data) {
    return vektgetAtt(data->modifierList, "public", 0) != nullptr ||
           vektgetAtt(data->modifierList, "private", 0) != nullptr;
}

// The items themselves stay allocated. Resetting the list makes a second release harmless.
void releaseItemsArray(EntryList &list) {
    if (list.items != nullptr) vektsmfree(list.items, 0);
    list = EntryList{};
}

void releaseItemsAndArray(EntryList &list) {
    if (list.count != 0) {
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.items[i] != nullptr) vektsmfree(list.items[i], 0);
        vektsmfree(list.items, 0);
    }
    list = EntryList{};
}

// Null items are skipped, but each remaining item must have a name, as strcmp takes no null.
Entry *OwnedEntryList::find(const char *name) const {
    for (uint32_t i = 0; i < list_.count; ++i)
        if (list_.items[i] != nullptr && std::strcmp(list_.items[i]->name, name) == 0)
            return list_.items[i];
    return nullptr;
}

}  // namespace emitter_support
