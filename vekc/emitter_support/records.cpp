#include "emitter_support/records.h"

#include <cstring>

namespace emitter_support {

bool belongsToPass(Entry *entry, int passNumber) {
    bool carriesClass = vektgetatt(entry, "class") != nullptr;
    return carriesClass == (passNumber == metaclassPassNumber);
}

const char *classSourceFile(const Entry *cls) {
    if (cls != nullptr && cls->sourceFile != nullptr) return cls->sourceFile;
    return vektfilePath;
}

const char *givenValue(Entry *entry, const char *name) {
    const char *value = vektgetatt(entry, name);
    return hasNoValue(value) ? nullptr : value;
}

const char *migrationSource(Entry *cls, const Entry *method) {
    static constexpr char marker[] = "migrate=";
    const char *value = method->name != nullptr ? vektgetatt(cls, method->name) : nullptr;
    const char *found = value != nullptr ? std::strstr(value, marker) : nullptr;
    return found != nullptr ? found + std::strlen(marker) : nullptr;
}

bool isNonInternalData(Entry *data) {
    return vektgetAtt(data->modifierList, "public", 0) != nullptr ||
           vektgetAtt(data->modifierList, "private", 0) != nullptr;
}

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

Entry *OwnedEntryList::find(const char *name) const {
    for (uint32_t i = 0; i < list_.count; ++i)
        if (list_.items[i] != nullptr && std::strcmp(list_.items[i]->name, name) == 0)
            return list_.items[i];
    return nullptr;
}

}  // namespace emitter_support
