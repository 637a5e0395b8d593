/*
 * Builds the ordered list of tokens for one pass's class data. Release-order names come first, and
 * new methods, migrated methods and non-internal data are then appended if their names are not yet
 * present. The order of these steps therefore fixes both the position and the token type of a name
 * that several sources supply.
 */
#include "emitter_support/class_data.h"

#include <cstring>
#include <set>
#include <string_view>

#include "emitter_support/records.h"

namespace emitter_support {

namespace {

Entry *findData(Entry *cls, const char *name) {
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (std::strcmp(data->name, name) == 0) return data;
    return nullptr;
}

Entry *findMethod(const EntryList &list, const char *name) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.items[i] != nullptr && std::strcmp(list.items[i]->name, name) == 0)
            return list.items[i];
    return nullptr;
}

bool isNewMethodOfPass(Entry *method, int passNumber) {
    return method != nullptr && isNewMethod(method) && belongsToPass(method, passNumber);
}

}  // namespace

std::vector<ClassDataMember> classDataMembers(Entry *cls, int passNumber,
                                              const EntryList &reintroduced) {
    std::vector<ClassDataMember> members;
    std::set<std::string_view> named;
    // Drops empty and repeated names. The set holds views of the entries' names, while each member
    // gets its own copy.
    auto add = [&](const char *type, const char *name) {
        if (name != nullptr && name[0] != '\0' && named.insert(name).second)
            members.push_back({type, name});
    };

    for (OrderCell *cell = cls->releaseOrder;
         cell != nullptr && (cell->name != nullptr || cell->entry != nullptr); cell = cell->next) {
        // The loop condition guarantees a name or an entry, so the fallback has an entry to read.
        const char *name = cell->name != nullptr ? cell->name : cell->entry->name;
        Entry *method = cell->entry != nullptr ? cell->entry : findMethod(reintroduced, name);
        if (method != nullptr) {
            // A method of the other pass adds nothing, and its name is not looked up as data
            // either.
            if (belongsToPass(method, passNumber)) add("vekMToken", name);
        } else if (Entry *data = findData(cls, name)) {
            if (belongsToPass(data, passNumber)) add("vekDToken", name);
        } else if (passNumber == classPassNumber) {
            // A name that resolves to nothing still gets a method token, but in the class pass
            // alone, so it is not repeated in the other.
            add("vekMToken", name);
        }
    }
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (isNewMethodOfPass(method, passNumber)) add("vekMToken", method->name);
    for (uint32_t i = 0; i < reintroduced.count; ++i)
        if (isNewMethodOfPass(reintroduced.items[i], passNumber))
            add("vekMToken", reintroduced.items[i]->name);
    forEachMigration(cls, passNumber,
                     [&](Entry *method, const char *) { add("vekMToken", method->name); });
    for (Entry *data = cls->dataList; data != nullptr; data = data->next)
        if (belongsToPass(data, passNumber) && isNonInternalData(data))
            add("vekDToken", data->name);
    return members;
}

}  // namespace emitter_support
