// The methods visible from a class (vektvisibleMethods): its own methods,
// its reintroduced ones, then each parent's visible methods in declaration
// order, the first of each name standing for it. A class's list is made
// from its parents' lists when the compilation still holds them, else by
// the walk of its ancestors; both give the same list on an acyclic class
// graph, since a class met again through a later parent adds only names
// its first visit already listed.
#include <algorithm>
#include <unordered_set>

#include "compiler/services/records_internal.h"

using namespace vekc::internal;

namespace {

Entry *parentClass(const EntryCell *cell) {
    return cell->entry != nullptr ? cell->entry->parentClass : nullptr;
}

// Names are interned, so a name is known by its string; a method without
// one goes by the empty name.
const char *nameKey(const Entry *method) {
    static const char empty[] = "";
    return method->name != nullptr ? method->name : internText(empty);
}

class MethodCollector {
public:
    explicit MethodCollector(std::vector<Entry *> &methods) : methods_(methods) {}
    void add(Entry *method) {
        if (method != nullptr && names_.insert(nameKey(method)).second) methods_.push_back(method);
    }
    bool listed(const Entry *method) const { return names_.count(nameKey(method)) != 0; }
    void addListed(Entry *method, bool remember) {
        methods_.push_back(method);
        if (remember) names_.insert(nameKey(method));
    }

private:
    std::vector<Entry *> &methods_;
    std::unordered_set<const char *> names_;
};

void addOwn(MethodCollector &collector, Entry *cls) {
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        collector.add(method);
    for (Entry *method : extraOf(cls).reintroduced) collector.add(method);
}

// Depth first in pre-order, each class once.
void walk(Entry *cls, std::vector<Entry *> &methods) {
    MethodCollector collector(methods);
    std::unordered_set<Entry *> walked;
    std::vector<Entry *> pending{cls};
    while (!pending.empty()) {
        Entry *current = pending.back();
        pending.pop_back();
        if (current == nullptr || !walked.insert(current).second) continue;
        addOwn(collector, current);
        std::size_t end = pending.size();
        for (EntryCell *cell = current->parents; cell != nullptr; cell = cell->next)
            pending.push_back(parentClass(cell));
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(end), pending.end());
    }
}

VisibleMethodLists::List *recentList(VisibleMethodLists &lists, const Entry *cls) {
    for (auto &list : lists.recent)
        if (list.cls == cls) return &list;
    return nullptr;
}

// The class's list from its parents' lists, or false when one of them is
// not at hand.
bool fromParents(VisibleMethodLists &lists, Entry *cls, std::vector<Entry *> &methods) {
    std::vector<const VisibleMethodLists::List *> parents;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        Entry *parent = parentClass(cell);
        if (parent == nullptr) continue;
        const VisibleMethodLists::List *list = recentList(lists, parent);
        if (list == nullptr) return false;
        parents.push_back(list);
    }
    MethodCollector collector(methods);
    addOwn(collector, cls);
    // Each parent's list names every method once: only the names before it
    // can take one of its methods' places.
    for (std::size_t i = 0; i < parents.size(); ++i) {
        bool remember = i + 1 < parents.size();
        for (Entry *method : parents[i]->methods)
            if (!collector.listed(method)) collector.addListed(method, remember);
    }
    return true;
}

}  // namespace

extern "C" const EntryList *vektvisibleMethods(Entry *cls) {
    if (cls == nullptr) return nullptr;
    Compilation &c = compilation();
    VisibleMethodLists &lists = c.visibleMethods;
    VisibleMethodLists::Made now{c.methods.size(), c.parentNamesGeneration, c.reintroducedAdded};
    if (!(lists.made == now)) {
        lists.recent.clear();
        lists.made = now;
    }
    VisibleMethodLists::List *list = recentList(lists, cls);
    if (list == nullptr) {
        std::vector<Entry *> methods;
        if (!fromParents(lists, cls, methods)) {
            methods.clear();
            walk(cls, methods);
        }
        if (lists.recent.size() == VisibleMethodLists::kept) {
            auto oldest = std::min_element(
                lists.recent.begin(), lists.recent.end(),
                [](const auto &a, const auto &b) { return a.lastUse < b.lastUse; });
            lists.recent.erase(oldest);
        }
        list = &lists.recent.emplace_back(
            VisibleMethodLists::List{cls, std::move(methods), EntryList{}, 0});
        list->view.count = static_cast<uint32_t>(list->methods.size());
        list->view.capacity = list->view.count;
        list->view.items = list->methods.data();
    }
    list->lastUse = ++lists.uses;
    return &list->view;
}
