// The methods visible from a class (vektvisibleMethods): its own methods,
// its reintroduced ones, then each parent's visible methods in declaration
// order, the first of each name standing for it. A class's list is made
// from its parents' lists when the compilation still holds them, else by
// the walk of its ancestors; both give the same list on an acyclic class
// graph, since a class met again through a later parent adds only names
// its first visit already listed.
#include <algorithm>
#include <unordered_set>

#include "compiler/services/interned_map.h"

#include "compiler/services/records_internal.h"

using namespace vekc::internal;

namespace {

Entry *parentClass(const EntryCell *cell) {
    return cell->entry != nullptr ? cell->entry->parentClass : nullptr;
}

// Names are interned, so a name is known by its string; a method without
// one goes by the empty name.
const char *emptyName() {
    static const char empty[] = "";
    return internText(empty);
}

// A list of methods and their names, each name once.
class MethodCollector {
public:
    MethodCollector(std::vector<Entry *> &methods, std::vector<const char *> &names)
        : methods_(methods), names_(names) {}
    void add(Entry *method) {
        if (method != nullptr) add(method, method->name);
    }
    // The method, whose name is known without reading its entry.
    void add(Entry *method, const char *name) {
        if (name == nullptr) name = emptyName();
        if (seen_.insert(name).second) append(method, name);
    }
    void reserve(std::size_t methods) { seen_.reserve(methods); }
    bool listed(const char *name) const { return seen_.find(name) != nullptr; }
    void addListed(Entry *method, const char *name, bool remember) {
        append(method, name);
        if (remember) seen_.insert(name);
    }

private:
    void append(Entry *method, const char *name) {
        methods_.push_back(method);
        names_.push_back(name);
    }
    std::vector<Entry *> &methods_;
    std::vector<const char *> &names_;
    vekc::InternedMap<bool> seen_;
};

// Whether the builder's array of the class's own methods is still its
// methodList: the records are open to their users, who may have relinked it.
bool ownMethodsCurrent(const Entry *cls, const std::vector<EntryExtra::OwnMethod> &own) {
    if (own.empty()) return cls->methodList == nullptr;
    return own.front().method == cls->methodList && own.back().method->next == nullptr;
}

void addOwn(MethodCollector &collector, Entry *cls) {
    EntryExtra &extra = extraOf(cls);
    if (ownMethodsCurrent(cls, extra.ownMethods)) {
        for (const EntryExtra::OwnMethod &own : extra.ownMethods)
            collector.add(own.method, own.name);
    } else {
        for (Entry *method = cls->methodList; method != nullptr; method = method->next)
            collector.add(method);
    }
    for (Entry *method : extra.reintroduced) collector.add(method);
}

// Depth first in pre-order, each class once. The classes are listed first,
// so that the name set is sized once from their methods, not grown.
void walk(Entry *cls, MethodCollector &collector) {
    std::unordered_set<Entry *> walked;
    std::vector<Entry *> inOrder;
    std::size_t methods = 0;
    std::vector<Entry *> pending{cls};
    while (!pending.empty()) {
        Entry *current = pending.back();
        pending.pop_back();
        if (current == nullptr || !walked.insert(current).second) continue;
        inOrder.push_back(current);
        const EntryExtra &extra = extraOf(current);
        methods += extra.ownMethods.size() + extra.reintroduced.size();
        std::size_t end = pending.size();
        for (EntryCell *cell = current->parents; cell != nullptr; cell = cell->next)
            pending.push_back(parentClass(cell));
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(end), pending.end());
    }
    collector.reserve(methods);
    for (Entry *current : inOrder) addOwn(collector, current);
}

// The kept lists are forgotten once the records they were made from have
// grown.
template <class Lists>
void forgetIfStale(Lists &lists, const typename Lists::Made &now) {
    if (lists.made == now) return;
    lists.recent.clear();
    lists.made = now;
}

VisibleMethodLists::List *recentList(VisibleMethodLists &lists, const Entry *cls) {
    for (auto &list : lists.recent)
        if (list.cls == cls) return &list;
    return nullptr;
}

// The class's list from its parents' lists, or false when one of them is
// not at hand.
bool fromParents(VisibleMethodLists &lists, Entry *cls, std::vector<Entry *> &methods,
                 std::vector<const char *> &names) {
    std::vector<const VisibleMethodLists::List *> parents;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        Entry *parent = parentClass(cell);
        if (parent == nullptr) continue;
        const VisibleMethodLists::List *list = recentList(lists, parent);
        if (list == nullptr) return false;
        parents.push_back(list);
    }
    MethodCollector collector(methods, names);
    addOwn(collector, cls);
    // Each parent's list names every method once: only the names before it
    // can take one of its methods' places. The names are read from the
    // parents' lists, not from their entries.
    for (std::size_t i = 0; i < parents.size(); ++i) {
        bool remember = i + 1 < parents.size();
        const std::vector<Entry *> &parentMethods = parents[i]->methods;
        const std::vector<const char *> &parentNames = parents[i]->names;
        for (std::size_t k = 0; k < parentMethods.size(); ++k)
            if (!collector.listed(parentNames[k]))
                collector.addListed(parentMethods[k], parentNames[k], remember);
    }
    return true;
}

}  // namespace

namespace {

// The kept list of the class, made when it is not kept.
VisibleMethodLists::List &visibleList(Entry *cls) {
    Compilation &c = compilation();
    VisibleMethodLists &lists = c.visibleMethods;
    forgetIfStale(lists, {c.methods.size(), c.parentNamesGeneration, c.reintroducedAdded});
    VisibleMethodLists::List *list = recentList(lists, cls);
    if (list == nullptr) {
        std::vector<Entry *> methods;
        std::vector<const char *> names;
        if (!fromParents(lists, cls, methods, names)) {
            methods.clear();
            names.clear();
            MethodCollector collector(methods, names);
            walk(cls, collector);
        }
        if (lists.recent.size() == VisibleMethodLists::kept) {
            auto oldest = std::min_element(
                lists.recent.begin(), lists.recent.end(),
                [](const auto &a, const auto &b) { return a.lastUse < b.lastUse; });
            lists.recent.erase(oldest);
        }
        list = &lists.recent.emplace_back(
            VisibleMethodLists::List{cls, std::move(methods), std::move(names), EntryList{}, 0});
        list->view.count = static_cast<uint32_t>(list->methods.size());
        list->view.capacity = list->view.count;
        list->view.items = list->methods.data();
    }
    list->lastUse = ++lists.uses;
    return *list;
}

}  // namespace

extern "C" const EntryList *vektvisibleMethods(Entry *cls) {
    if (cls == nullptr) return nullptr;
    return &visibleList(cls).view;
}

extern "C" const char *const *vektvisibleMethodNames(Entry *cls) {
    if (cls == nullptr) return nullptr;
    return visibleList(cls).names.data();
}

namespace {

using NameList = InheritedMethodNames::List;

// The kept list, other than `making`, of the class whose cells start at the
// cell, if any.
const NameList *keptListFrom(const InheritedMethodNames &lists, const EntryCell *cell,
                             const NameList *making) {
    for (const NameList &list : lists.recent)
        if (&list != making && list.firstCell == cell && list.cls->inheritedMethods == cell)
            return &list;
    return nullptr;
}

NameList &makeInheritedNames(InheritedMethodNames &lists, Entry *cls) {
    NameList *list;
    if (lists.recent.size() < InheritedMethodNames::kept) {
        // Reserved, so that no list moves and each one's names stay valid.
        lists.recent.reserve(InheritedMethodNames::kept);
        list = &lists.recent.emplace_back();
    } else {
        list = &*std::min_element(
            lists.recent.begin(), lists.recent.end(),
            [](const NameList &a, const NameList &b) { return a.lastUse < b.lastUse; });
    }
    list->cls = cls;
    list->firstCell = cls->inheritedMethods;
    list->text.clear();
    for (auto &offsets : list->offsets) offsets.clear();
    // The class's own cells, up to those of a kept list it shares.
    const NameList *shared = nullptr;
    for (const EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next) {
        if ((shared = keptListFrom(lists, cell, list)) != nullptr) break;
        const Entry *method = cell->entry;
        if (method == nullptr) continue;
        bool carriesClass =
            method->modifierList != nullptr && method->modifierList->find("class") != nullptr;
        std::size_t offset = NameList::noName;
        if (method->name != nullptr) {
            offset = list->text.size();
            list->text.append(method->name).push_back('\0');
        }
        list->offsets[carriesClass ? 1 : 0].push_back(offset);
    }
    std::size_t sharedBase = list->text.size();
    if (shared != nullptr) list->text += shared->text;
    // The text no longer grows: the names can point into it, the shared
    // list's at the same places of its copy.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<const char *> &names = list->names[pass];
        names.clear();
        for (std::size_t offset : list->offsets[pass])
            names.push_back(offset == NameList::noName ? nullptr : list->text.data() + offset);
        if (shared == nullptr) continue;
        const char *from = shared->text.data();
        const char *to = list->text.data() + sharedBase;
        for (const char *name : shared->names[pass])
            names.push_back(name == nullptr ? nullptr : to + (name - from));
    }
    return *list;
}

}  // namespace

extern "C" const char *const *vektinheritedMethodNames(Entry *cls, int meta, uint32_t *count) {
    *count = 0;
    if (cls == nullptr) return nullptr;
    Compilation &c = compilation();
    InheritedMethodNames &lists = c.inheritedMethodNames;
    forgetIfStale(lists, {c.methods.size(), c.inheritedCellsChanged, c.modifiersSet});
    NameList *list = nullptr;
    for (NameList &kept : lists.recent)
        if (kept.cls == cls && kept.firstCell == cls->inheritedMethods) list = &kept;
    if (list == nullptr) list = &makeInheritedNames(lists, cls);
    list->lastUse = ++lists.uses;
    const std::vector<const char *> &names = list->names[meta != 0 ? 1 : 0];
    *count = static_cast<uint32_t>(names.size());
    return names.data();
}
