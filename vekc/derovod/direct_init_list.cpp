// The classes a class initializes directly: "directinitclasses" as listed,
// or the parents in declaration order. The pass setup builds the list once;
// the class information and the initializer and assignment macros read it.
#include "derovod/emitter.h"

namespace derovod {

namespace {

// The simple name a parent is listed by: its own name in OIDL, else the
// last part of its scoped name.
const char *listedParentName(const Pass &pass, EntryCell *cell) {
    Entry *parent = parentClassOf(cell->entry);
    if (parent == nullptr) parent = cell->entry;
    if (pass.settings.oidlSource || parent->qualifiedName == nullptr ||
        parent->qualifiedName[0] == nullptr)
        return parent->name;
    char **part = parent->qualifiedName;
    while (part[1] != nullptr) ++part;
    return *part;
}

void addDirectInitClass(DirectInitList &list, Entry *cls, const char *name) {
    while (*name == ' ') ++name;
    list.classes.push_back({name, vektAncestorClass(cls, name)});
}

}  // namespace

DirectInitList directInitList(const Pass &pass) {
    DirectInitList list;
    Entry *cls = pass.cls;
    const char *listed = modifier(cls, "directinitclasses");
    list.givenWithoutValue = hasNoValue(listed);
    list.fromParents = listed == nullptr || list.givenWithoutValue;
    if (list.fromParents) {
        for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next)
            addDirectInitClass(list, cls, listedParentName(pass, cell));
        return list;
    }
    StringSequence names = vekttcSeqFromListString(listed);
    for (uint32_t i = 0; i < names.count; ++i)
        addDirectInitClass(list, cls, names.items[i] != nullptr ? names.items[i] : "");
    if (names.count != 0) vektsmfree(names.items, 0);
    return list;
}

}  // namespace derovod
