// The methods the class inherits through its parents, and the declarations
// and identifiers of the pass's overrides.
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "derovod/emitter.h"
#include "emitter_support/host_extensions.h"

namespace derovod {

namespace {

const char *nameOf(const Entry *entry) {
    return entry != nullptr && entry->name != nullptr ? entry->name : "";
}

// The class's reintroduced methods; an ancestor's are fetched once per pass
// and kept until the pass ends, since the ancestor list may point at them.
const EntryList &reintroducedOf(Pass &pass, Entry *cls) {
    if (cls == pass.cls) return pass.reintroduced;
    auto [found, added] = pass.ancestorReintroduced.try_emplace(cls);
    if (added) found->second = vektGetReintroducedMethods(cls);
    return found->second;
}

// The methods visible from a class, depth first in pre-order: its own
// methods, its reintroduced ones, then each parent's in declaration order.
// The first declaration met stands for its name. A class met again adds
// nothing its first visit did not, so each class is walked once; that also
// ends the walk of a cyclic class graph.
void collectVisibleMethods(Pass &pass, Entry *cls, UniqueNameList &visible) {
    std::unordered_set<Entry *> walked;
    std::vector<Entry *> pending{cls};
    while (!pending.empty()) {
        Entry *current = pending.back();
        pending.pop_back();
        if (current == nullptr || !walked.insert(current).second) continue;
        for (Entry *method = current->methodList; method != nullptr; method = method->next)
            visible.add(method);
        const EntryList &reintroduced = reintroducedOf(pass, current);
        for (uint32_t i = 0; i < reintroduced.count; ++i) visible.add(reintroduced.items[i]);
        std::vector<Entry *> parents;
        for (EntryCell *cell = current->parents; cell != nullptr; cell = cell->next)
            parents.push_back(parentClassOf(cell->entry));
        pending.insert(pending.end(), parents.rbegin(), parents.rend());
    }
}

// Whether the class reaches a class named like the parent reference along
// exactly one inheritance path: the paths are counted, once per class and
// only up to two. A cycle on the way to such a class makes the paths
// endless, so more than one.
unsigned countInheritancePaths(const Entry *parentReference, Entry *cls) {
    constexpr unsigned many = 2;
    auto add = [](unsigned a, unsigned b) { return a + b < many ? a + b : many; };
    const char *wanted = parentReference->name;

    struct Frame {
        Entry *cls;
        EntryCell *nextParent;
        unsigned paths;
    };
    std::unordered_map<Entry *, unsigned> pathsFrom;  // of every class walked to its end
    std::unordered_set<Entry *> onPath;
    std::vector<Entry *> cycleEntries;
    std::vector<Frame> path{{cls, cls->parents, 0}};
    onPath.insert(cls);
    while (!path.empty()) {
        Frame &top = path.back();
        if (top.nextParent == nullptr) {
            Frame done = top;
            pathsFrom[done.cls] = done.paths;
            onPath.erase(done.cls);
            path.pop_back();
            if (!path.empty()) path.back().paths = add(path.back().paths, done.paths);
            continue;
        }
        Entry *parent = parentClassOf(top.nextParent->entry);
        top.nextParent = top.nextParent->next;
        if (parent == nullptr) continue;
        if (sameName(parent->name, wanted)) top.paths = add(top.paths, 1);
        if (auto found = pathsFrom.find(parent); found != pathsFrom.end()) {
            top.paths = add(top.paths, found->second);
        } else if (onPath.count(parent) != 0) {
            cycleEntries.push_back(parent);
        } else {
            onPath.insert(parent);
            path.push_back(Frame{parent, parent->parents, 0});
        }
    }
    for (Entry *entry : cycleEntries)
        if (pathsFrom[entry] > 0 || sameName(entry->name, wanted)) return many;
    return pathsFrom[cls];
}

// Values keyed by a class's address or by a name's text in one
// open-addressed array, sized for the classes the walk expects: no node
// per key, so a class of many parents costs a few arrays, not a map each.
struct ByAddress {
    static std::size_t hash(const Entry *cls) {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cls)) *
             0x9e3779b97f4a7c15u) >>
            16);
    }
    static bool same(const Entry *a, const Entry *b) { return a == b; }
};
struct ByText {
    static std::size_t hash(const char *name) { return std::hash<std::string_view>{}(name); }
    static bool same(const char *a, const char *b) { return std::strcmp(a, b) == 0; }
};

template <typename Key, typename Value, typename Keys>
class FlatTable {
public:
    explicit FlatTable(std::size_t expected) { slots_.resize(std::bit_ceil(expected * 2 + 2)); }
    // The key's value, added as Value{} when the key is new.
    Value &operator[](Key key) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        Slot &slot = slotOf(key);
        if (!slot.used) {
            slot = Slot{key, Value{}, true};
            ++used_;
        }
        return slot.value;
    }
    const Value *find(Key key) const {
        const Slot &slot = const_cast<FlatTable *>(this)->slotOf(key);
        return slot.used ? &slot.value : nullptr;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };
    Slot &slotOf(Key key) {
        std::size_t mask = slots_.size() - 1;
        std::size_t place = Keys::hash(key) & mask;
        while (slots_[place].used && !Keys::same(slots_[place].key, key))
            place = (place + 1) & mask;
        return slots_[place];
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (Slot &slot : old)
            if (slot.used) slotOf(slot.key) = slot;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The inheritance paths from one class to the classes of every name, each
// counted up to two, from one walk of the ancestors: in an acyclic graph
// the paths to a class are the sum of those to the classes that list it,
// taken in topological order. A class with a cycle among its ancestors is
// left to countInheritancePaths, one parent at a time.
class InheritancePaths {
public:
    explicit InheritancePaths(Entry *cls) : cls_(cls), byName_(0) {
        if (walkChain()) return;
        constexpr unsigned many = 2;
        auto add = [](unsigned a, unsigned b) { return a + b < many ? a + b : many; };
        std::size_t parents = 0;
        for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) ++parents;
        // Depth first, iteratively: a class is finished after all its parents.
        enum State : unsigned char { unseen, onPath, done };
        struct Walked {
            State state = unseen;
            unsigned pathsTo = 0;
        };
        FlatTable<const Entry *, Walked, ByAddress> walked(parents + 1);
        std::vector<Entry *> finished;
        finished.reserve(parents + 1);
        std::vector<std::pair<Entry *, EntryCell *>> path{{cls, cls->parents}};
        walked[cls].state = onPath;
        while (!path.empty() && !cyclic_) {
            auto &[current, next] = path.back();
            if (next == nullptr) {
                walked[current].state = done;
                finished.push_back(current);
                path.pop_back();
                continue;
            }
            Entry *parent = parentClassOf(next->entry);
            next = next->next;
            if (parent == nullptr) continue;
            State &seen = walked[parent].state;
            if (seen == onPath) cyclic_ = true;
            if (seen != unseen) continue;
            seen = onPath;
            path.emplace_back(parent, parent->parents);
        }
        if (cyclic_) return;
        walked[cls].pathsTo = 1;
        byName_ = FlatTable<const char *, unsigned, ByText>(finished.size());
        for (auto place = finished.rbegin(); place != finished.rend(); ++place) {
            Entry *current = *place;
            unsigned paths = walked[current].pathsTo;
            if (current != cls) {
                unsigned &named = current->name != nullptr ? byName_[current->name] : unnamed_;
                named = add(named, paths);
            }
            for (EntryCell *cell = current->parents; cell != nullptr; cell = cell->next)
                if (Entry *parent = parentClassOf(cell->entry)) {
                    unsigned &pathsTo = walked[parent].pathsTo;
                    pathsTo = add(pathsTo, paths);
                }
        }
    }

    // What countInheritancePaths gives for the parent reference.
    unsigned count(const Entry *parentReference) const {
        if (cyclic_) return countInheritancePaths(parentReference, cls_);
        if (isChain_) {
            unsigned named = 0;
            for (const Entry *ancestor : chain_)
                if (ancestor->name == nullptr ? parentReference->name == nullptr
                                              : sameName(ancestor->name, parentReference->name))
                    if (++named == 2) break;
            return named;
        }
        if (parentReference->name == nullptr) return unnamed_;
        const unsigned *found = byName_.find(parentReference->name);
        return found != nullptr ? *found : 0;
    }

    // Whether the class reaches one of its ancestors again.
    bool cyclic() const { return cyclic_; }

private:
    // A class whose every ancestor has one parent at most reaches each of
    // them along one path: the ancestors are listed without any map. False
    // when an ancestor has two parents (the general walk then counts); a
    // cycle, found by a second pointer that moves at half the speed, is
    // left to the general walk as well.
    bool walkChain() {
        for (Entry *current = cls_;;) {
            EntryCell *cell = current->parents;
            if (cell == nullptr) break;
            if (cell->next != nullptr) return false;
            Entry *parent = parentClassOf(cell->entry);
            if (parent == nullptr) break;
            if (parent == cls_ || (!chain_.empty() && parent == chain_[chain_.size() / 2]))
                return false;
            chain_.push_back(parent);
            current = parent;
        }
        isChain_ = true;
        return true;
    }

    Entry *cls_;
    bool isChain_ = false;
    std::vector<Entry *> chain_;  // the ancestors of a chain, nearest first
    bool cyclic_ = false;
    FlatTable<const char *, unsigned, ByText> byName_;  // the ancestors' own names
    unsigned unnamed_ = 0;
};

bool mayBeReintroduced(Entry *method) {
    return modifier(method, "nonstatic") != nullptr || modifier(method, "procedure") != nullptr ||
           modifier(method, "nonstaticaccessors") != nullptr;
}

// The methods visible from one parent: the host's list where the host has
// one and the class graph has no cycle, else the emitter's own walk.
class VisibleMethods {
public:
    VisibleMethods(Pass &pass, Entry *parentClass, bool askHost) : walked_(pass.nameKeys) {
        const EntryList *listed =
            askHost ? emitter_support::hostVisibleMethods(parentClass) : nullptr;
        if (listed != nullptr) {
            items_ = listed->items;
            count_ = listed->count;
            // The same class's names: its list stays where it is.
            names_ = emitter_support::hostVisibleMethodNames(parentClass);
            return;
        }
        collectVisibleMethods(pass, parentClass, walked_);
        items_ = walked_.entries().data();
        names_ = walked_.names().data();
        count_ = walked_.entries().size();
    }
    Entry *const *begin() const { return items_; }
    Entry *const *end() const { return items_ + count_; }
    // Each method's name, index for index; null when the host lists the
    // methods without their names.
    const char *const *names() const { return names_; }
    std::size_t size() const { return count_; }

private:
    UniqueNameList walked_;
    Entry *const *items_ = nullptr;
    const char *const *names_ = nullptr;
    std::size_t count_ = 0;
};

// The methods visible from one parent, without those the class
// reintroduces. Reintroducing a method that is not declared "nonstatic",
// "procedure" or "nonstaticaccessors" is an error.
std::vector<Entry *> withoutReintroduced(Pass &pass, const VisibleMethods &visible) {
    Entry *cls = pass.cls;
    NameIndex reintroducedByName(pass.nameKeys);
    for (uint32_t i = 0; i < pass.reintroduced.count; ++i)
        if (Entry *again = pass.reintroduced.items[i]) reintroducedByName.add(again->name, again);

    std::vector<Entry *> result;
    for (Entry *method : visible) {
        Entry *again = reintroducedByName.find(method->name);
        if (again == nullptr) {
            result.push_back(method);
            continue;
        }
        if (!mayBeReintroduced(method))
            vektmrierror(vektfilePath, again->line, diag::inherited_twice, nameOf(again),
                         nameOf(cls), nameOf(method->introducedBy), static_cast<char *>(nullptr));
    }
    return result;
}

// The compiler's switch that silences the reports of methods of one name
// inherited from two introducers.
bool conflictCheckIsOn() {
    return (vektg_f[VEKT_NO_CONFLICT_CHECK_BYTE] & VEKT_NO_CONFLICT_CHECK_BIT) == 0;
}

void addAncestorMethod(Pass &pass, Entry *method) {
    Entry *listed = pass.ancestors.add(method);
    if (listed == nullptr || listed->introducedBy == method->introducedBy || !conflictCheckIsOn())
        return;
    std::string qualified = formatText(
        "%s::%s", pass.currentClassName != nullptr ? pass.currentClassName : "", nameOf(method));
    vektmrierror(vektfilePath, method->line, diag::inherited_twice, qualified.c_str(),
                 nameOf(listed->introducedBy), nameOf(method->introducedBy),
                 static_cast<char *>(nullptr));
    // The method it meets: the one of that name met first through the parents.
    if (emitter_support::hostAttachesNotes())
        vektmrinote(classSourceFile(listed->introducedBy), listed->line,
                    diag::note_inherited_method, nameOf(listed), nameOf(listed->introducedBy),
                    static_cast<char *>(nullptr));
}

}  // namespace

namespace {

// The ancestor list of a class whose only parent is walked, with nothing
// reintroduced and no class-object class to add: the parent's visible
// methods as they are, meeting nothing.
bool meetsNothing(const Pass &pass) {
    const EntryCell *parents = pass.cls->parents;
    return parents != nullptr && parents->next == nullptr && pass.reintroduced.count == 0 &&
           !(pass.isMetaclassPass() && vektvekcls != nullptr);
}

void fillAncestorMethodList(Pass &pass) {
    Entry *cls = pass.cls;
    // A parent reached along more than one path is not walked from here: its
    // methods come in through the parents that lead to it.
    InheritancePaths paths(cls);
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        if (paths.count(cell->entry) != 1) continue;
        VisibleMethods visible(pass, parentClassOf(cell->entry), !paths.cyclic());
        if (pass.reintroduced.count == 0) {
            // Each name is visible once, so the first parent's methods all
            // go in as they are, and meet no other.
            if (pass.ancestors.empty()) {
                pass.ancestors.adopt(visible.begin(), visible.names(), visible.size());
                continue;
            }
            for (Entry *method : visible) addAncestorMethod(pass, method);
            continue;
        }
        for (Entry *method : withoutReintroduced(pass, visible)) addAncestorMethod(pass, method);
    }
    // The metaclass inherits the methods of the class-object class.
    if (pass.isMetaclassPass() && vektvekcls != nullptr)
        for (Entry *method = vektvekcls->methodList; method != nullptr; method = method->next)
            addAncestorMethod(pass, method);
}

}  // namespace

void buildAncestorMethodList(Pass &pass) {
    // Where the host lists the visible methods, a list that meets nothing
    // waits for its first read; elsewhere the walk's calls of the host keep
    // their place.
    if (meetsNothing(pass) && emitter_support::hostListsVisibleMethods()) {
        pass.ancestorsPending = true;
        return;
    }
    fillAncestorMethodList(pass);
}

const UniqueNameList &ancestorMethods(Pass &pass) {
    if (pass.ancestorsPending) {
        pass.ancestorsPending = false;
        fillAncestorMethodList(pass);
    }
    return pass.ancestors;
}

void wantOverrideNames(FirstOfNames &names, Entry *cls) {
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (isOverride(method)) names.want(method->name, method);
}

namespace {

// The ancestor list's first method of the override's name. The list is
// long and the overrides are few: the overrides' names are looked for in
// one walk of it, and only another name is looked up in the whole list.
Entry *listedAncestor(Pass &pass, Entry *method) {
    const char *name = method->name;
    if (!pass.overriddenByName) {
        FirstOfNames &names = pass.overriddenByName.emplace(pass.nameKeys);
        wantOverrideNames(names, pass.cls);
        // The names beside the entries: the walk reads no entry.
        const UniqueNameList &ancestors = ancestorMethods(pass);
        for (std::size_t i = 0; i < ancestors.entries().size(); ++i)
            if (!names.offer(ancestors.names()[i], ancestors.entries()[i])) break;
    }
    if (pass.overriddenByName->wants(name)) return pass.overriddenByName->find(name);
    return ancestorMethods(pass).find(name);
}

}  // namespace

// One the ancestor walk did not meet (a compiler may hand such an override
// over) is taken from the override itself when it names it.
Entry *overriddenDeclaration(Pass &pass, Entry *method) {
    if (Entry *listed = listedAncestor(pass, method)) return listed;
    Entry *overridden = method->overriddenMethod;
    if (overridden != nullptr && overridden->introducedBy != nullptr) return overridden;
    return nullptr;
}

namespace {

void writeDeclaration(HeaderWriter &out, Pass &pass, Entry *method, const std::string &prototype) {
    // A default assignment operator takes and returns the class, where the
    // root class's prototype names the root class.
    std::size_t root = prototype.find(rootClassName);
    if (isDefaultAssignment(method->name) && root != std::string::npos) {
        std::string before = prototype.substr(0, root);
        std::string after = prototype.substr(root + std::strlen(rootClassName));
        out.write("%s %s%s%s;\n", "VEK_Scope", before.c_str(), pass.cls->name, after.c_str());
        return;
    }
    out.write("%s %s;\n", "VEK_Scope", prototype.c_str());
}

void writeIdentifiers(HeaderWriter &out, const char *className, const char *methodName,
                      const std::string &introducerScopedName, bool nameLookup) {
    if (nameLookup) {
        out.write("#define vekId_%s%s vekLId_%s\n", className, methodName, methodName);
    } else {
        out.write("static char *vekMN_%s%s = \"%s::%s\";\n", className, methodName,
                  introducerScopedName.c_str(), methodName);
        out.write("static vekId vekId_%s%s = &vekMN_%s%s;\n", className, methodName, className,
                  methodName);
    }
    out.write("#ifdef vekId_%s\n", methodName);
    out.write("#undef vekId_%s\n", methodName);
    out.write("#else\n");
    out.write("#define vekId_%s vekId_%s%s\n", methodName, className, methodName);
    out.write("#endif\n");
}

// The inherited declaration an override stands for; an override without
// one is an internal error and is left out.
Entry *inheritedDeclaration(Pass &pass, Entry *method) {
    if (Entry *found = overriddenDeclaration(pass, method)) return found;
    vektmriinternal(classSourceFile(pass.cls), method->line, diag::override_without_parent_method,
                    pass.cls->name, nameOf(method), static_cast<char *>(nullptr));
    return nullptr;
}

void writeOverriddenMethod(HeaderWriter &out, Pass &pass, ServiceBuffer &buffer, Entry *method) {
    Entry *cls = pass.cls;
    Entry *inherited = inheritedDeclaration(pass, method);
    if (inherited == nullptr) return;
    const char *methodName = inherited->name;
    Entry *introducer = inherited->introducedBy;
    std::string introducerScopedName =
        pass.settings.oidlSource ? nameOf(introducer) : scopedName(pass.buffers, introducer);
    bool nameLookup = modifier(inherited, "namelookup") != nullptr;

    const char *listed = vektshortArgList(buffer, method, ",", 0, 1);
    std::string args = listed != nullptr ? listed : "";

    if (modifier(inherited, "procedure") != nullptr ||
        modifier(inherited, "nonstatic") != nullptr ||
        modifier(inherited, "nonstaticaccessors") != nullptr) {
        vektmrierror(classSourceFile(cls), method->line, diag::procedure_overridden, methodName,
                     static_cast<char *>(nullptr));
        return;
    }

    if (nameLookup)
        out.comment("Overridden name lookup method: %s", methodName);
    else
        out.comment("Overridden method: %s", methodName);

    const char *text =
        vektprefixedPrototype(buffer, method, ",\n\t\t", 0, procedurePrefix(method, pass));
    std::string prototype = text != nullptr ? text : "";
    writeDeclaration(out, pass, method, prototype);
    writeIdentifiers(out, cls->name, methodName, introducerScopedName, nameLookup);

    if (modifier(method, "select") != nullptr || isSpecialLifecycleMethod(method)) return;
    writeParentCallMacros(out, pass, method, args.c_str(), nameOf(introducer));
}

}  // namespace

void writeOverriddenMethods(HeaderWriter &out, Pass &pass) {
    ServiceBuffer buffer(pass.buffers);
    forEachOwnMethod(pass, [&](const MethodFacts &method) {
        if (method.isOverride && method.ofPass)
            writeOverriddenMethod(out, pass, buffer, method.entry);
    });
}

}  // namespace derovod
