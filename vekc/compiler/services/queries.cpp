// Queries on the records, the metaclass pass, type codes and symbol tables.
#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "compiler/services/records_internal.h"

using namespace vekc;
using namespace vekc::internal;

namespace {

const char *lookUp(const ModifierList *list, const char *name) {
    return list != nullptr ? list->find(name) : nullptr;
}

bool belongsTo(Entry *entry, int meta) {
    return (lookUp(entry->modifierList, "class") != nullptr) == (meta != 0);
}

// The class's name for the pass: its own, or in the metaclass pass its
// metaclass's.
const char *parentNameForPass(Entry *reference) {
    Entry *parent = static_cast<Entry *>(reference->fileOrType);
    if (parent == nullptr) return reference->name;
    if (vektmeta == 1) return metaclassNameOf(parent);
    EntryExtra &extra = extraOf(parent);
    return extra.ownName != nullptr ? extra.ownName : parent->name;
}

std::string scopedName(char **parts) {
    std::string text;
    for (char **part = parts; part != nullptr && *part != nullptr; ++part) {
        if (!text.empty()) text += "::";
        text += *part;
    }
    return text;
}

// The last scope part, the record's own text ("" for none).
std::string_view lastPart(char **parts) {
    const char *last = nullptr;
    for (char **part = parts; part != nullptr && *part != nullptr; ++part) last = *part;
    return last != nullptr ? last : "";
}

// The scope parts of the parent's metaclass: the explicit metaclass's, the
// implicit one's (the parent's scope, "M_" + its name last), or the
// class-object class's.
char **metaclassQualifiedName(Entry *parent) {
    EntryExtra &extra = extraOf(parent);
    if (extra.ownMetaclass != nullptr) {
        EntryExtra &meta = extraOf(extra.ownMetaclass);
        return meta.ownQualifiedName != nullptr ? meta.ownQualifiedName
                                                : extra.ownMetaclass->qualifiedName;
    }
    if (!extra.needsMetaPass && vektvekcls != nullptr && vektvekcls->qualifiedName != nullptr)
        return vektvekcls->qualifiedName;
    // Made once: of the class-object class, and of each implicit metaclass
    // whose class has its own scope parts.
    Compilation &c = compilation();
    char **notKept = nullptr;
    char **&made = !extra.needsMetaPass                ? c.classObjectQualifiedName
                   : extra.ownQualifiedName != nullptr ? extra.implicitMetaQualifiedName
                                                       : notKept;
    if (made != nullptr) return made;
    std::vector<char *> &qualified = c.nameArrays.emplace_back();
    char **own = extra.ownQualifiedName != nullptr ? extra.ownQualifiedName : parent->qualifiedName;
    for (char **part = own; extra.needsMetaPass && part != nullptr && *part != nullptr; ++part)
        qualified.push_back(*part);
    char *metaName = const_cast<char *>(metaclassNameOf(parent));
    if (qualified.empty())
        qualified.push_back(metaName);
    else
        qualified.back() = metaName;
    qualified.push_back(nullptr);
    made = qualified.data();
    return made;
}

void presentAsMetaclass(Entry *cls) {
    EntryExtra &extra = extraOf(cls);
    if (extra.presentingMeta || extra.ownName == nullptr) return;
    char *metaName = const_cast<char *>(metaclassNameOf(cls));
    std::vector<char *> &qualified = compilation().nameArrays.emplace_back();
    for (char **part = extra.ownQualifiedName; part != nullptr && *part != nullptr; ++part)
        qualified.push_back(*part);
    if (qualified.empty())
        qualified.push_back(metaName);
    else
        qualified.back() = metaName;
    qualified.push_back(nullptr);
    extra.presentingMeta = true;
    cls->name = metaName;
    cls->qualifiedName = qualified.data();
    // The metaclass's own metaclass is the class-object class.
    cls->metaclass = nullptr;
    // Its parents are the parents' metaclasses, under their scoped names too.
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        Entry *reference = cell->entry;
        auto *parent = static_cast<Entry *>(reference->fileOrType);
        if (parent == nullptr) continue;
        extraOf(reference).ownQualifiedName = reference->qualifiedName;
        reference->qualifiedName = metaclassQualifiedName(parent);
    }
}

void restoreClass(Entry *cls) {
    EntryExtra &extra = extraOf(cls);
    if (!extra.presentingMeta) return;
    extra.presentingMeta = false;
    cls->name = const_cast<char *>(extra.ownName);
    cls->qualifiedName = extra.ownQualifiedName;
    cls->metaclass = extra.ownMetaclass;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        EntryExtra &reference = extraOf(cell->entry);
        if (reference.ownQualifiedName == nullptr) continue;
        cell->entry->qualifiedName = reference.ownQualifiedName;
        reference.ownQualifiedName = nullptr;
    }
}

StabData *stabOf(Stab *table) {
    return table != nullptr ? static_cast<StabData *>(table->compilerWords[0]) : nullptr;
}

ParentListing &parentListing(Entry *owner) {
    Compilation &c = compilation();
    ParentListing &listing = c.parentListings[owner];
    if (listing.pass == vektmeta && listing.generation == c.parentNamesGeneration &&
        listing.firstCell == owner->parents)
        return listing;
    listing = ParentListing{};
    listing.pass = vektmeta;
    listing.generation = c.parentNamesGeneration;
    listing.firstCell = owner->parents;
    std::size_t distinct = 0;
    for (EntryCell *cell = owner->parents; cell != nullptr; cell = cell->next) {
        std::size_t position = listing.parents.size();
        auto [listedAt, firstOfReference] = listing.positions.insert(cell->entry);
        if (firstOfReference) *listedAt = position;
        const char *name = parentNameForPass(cell->entry);
        const char *interned = internText(name);
        auto [first, added] = listing.names.insert(interned);
        if (added) *first = ParentListing::Place{position, distinct++};
        listing.parents.push_back({cell->entry, name, interned, *first, firstOfReference});
    }
    return listing;
}

// The reference's first position among the listed parents, or their count
// when it is none of them. The callers walk the parents in order, so the
// position after the last one asked for is tried before the index.
std::size_t positionOf(ParentListing &listing, const Entry *reference) {
    std::size_t count = listing.parents.size();
    std::size_t position = listing.next < count ? listing.next : 0;
    if (position >= count || listing.parents[position].reference != reference ||
        !listing.parents[position].firstOfReference) {
        const std::size_t *listedAt = listing.positions.find(reference);
        position = listedAt != nullptr ? *listedAt : count;
    }
    if (position < count) listing.next = position + 1;
    return position;
}

// Whether the scope parts joined with "::" are the text.
bool scopedNameIs(char **parts, std::string_view text) {
    bool first = true;
    for (char **part = parts; part != nullptr && *part != nullptr; ++part) {
        if (!first) {
            if (text.substr(0, 2) != "::") return false;
            text.remove_prefix(2);
        }
        first = false;
        std::string_view name = *part;
        if (text.substr(0, name.size()) != name) return false;
        text.remove_prefix(name.size());
    }
    return text.empty();
}

// Whether the ancestor goes by the name: its own, its scoped or its simple.
bool ancestorNamed(Entry *ancestor, std::string_view wanted) {
    EntryExtra &extra = extraOf(ancestor);
    const char *ownName = extra.ownName != nullptr ? extra.ownName : ancestor->name;
    if (ownName != nullptr && wanted == ownName) return true;
    if (scopedNameIs(extra.ownQualifiedName, wanted)) return true;
    return lastPart(extra.ownQualifiedName) == wanted;
}

// Breadth first over the ancestors, each once, until visit says to stop.
template <class Visit>
void forEachAncestor(Entry *cls, Visit &&visit) {
    std::vector<Entry *> pending{cls};
    InternedMap<bool, const Entry *> seen;
    seen.insert(cls);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        for (EntryCell *cell = pending[i]->parents; cell != nullptr; cell = cell->next) {
            Entry *parent = static_cast<Entry *>(cell->entry->fileOrType);
            if (parent == nullptr || !seen.insert(parent).second) continue;
            if (!visit(parent)) return;
            pending.push_back(parent);
        }
    }
}

}  // namespace

extern "C" {

char *vektgetatt(Entry *entry, const char *name) {
    return entry == nullptr ? nullptr : const_cast<char *>(lookUp(entry->modifierList, name));
}

char *vektgetAtt(ModifierList *list, const char *name, int) {
    return const_cast<char *>(lookUp(list, name));
}

const char *vektmodifierAt(Entry *entry, uint32_t index, const char **value) {
    const ModifierList::Item *item = entry != nullptr && entry->modifierList != nullptr
                                         ? entry->modifierList->at(index)
                                         : nullptr;
    if (value != nullptr) *value = item != nullptr ? item->value : nullptr;
    return item != nullptr ? item->name : nullptr;
}

int vektgetgatt(const char *name) {
    return lookUp(&compilation().globalModifiers, name) != nullptr;
}

int vektnewMethodsCount(Entry *cls, int meta, int) {
    int count = 0;
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (method->kind == kindNewMethod && method->overriddenMethod == nullptr &&
            belongsTo(method, meta))
            ++count;
    return count;
}

int vektprivateMethodsCount(Entry *cls, int meta) {
    int count = 0;
    for (Entry *method = cls->methodList; method != nullptr; method = method->next)
        if (method->kind == kindNewMethod && method->overriddenMethod == nullptr &&
            belongsTo(method, meta) && lookUp(method->modifierList, "private") != nullptr)
            ++count;
    return count;
}

EntryList vektGetReintroducedMethods(Entry *cls) {
    EntryList list = {};
    const std::vector<Entry *> &methods = extraOf(cls).reintroduced;
    if (methods.empty()) return list;
    list.items = static_cast<Entry **>(vektsmalloc(methods.size() * sizeof(Entry *), 0));
    for (Entry *method : methods) {
        Entry *copy = static_cast<Entry *>(vektsmalloc(sizeof(Entry), 0));
        std::memcpy(copy, method, sizeof(Entry));
        copy->compilerWord28 = cls;  // the copy speaks for the class it was fetched for
        copy->next = nullptr;
        list.items[list.count++] = copy;
    }
    list.capacity = list.count;
    return list;
}

// The class asked about is mostly a class's parent, met first: the
// ancestors are searched breadth first and the search stops there. A class
// asked about many ancestors (a class of many parents) is indexed once, by
// every name of every ancestor; only the class asked last keeps its index,
// so a deep chain holds one index at a time, not one per class.
Entry *vektAncestorClass(Entry *cls, const char *name) {
    if (cls == nullptr || name == nullptr) return nullptr;
    std::string_view wanted = name;
    std::size_t first = wanted.find_first_not_of(" \t");
    wanted = first == std::string_view::npos ? std::string_view() : wanted.substr(first);
    wanted = wanted.substr(0, wanted.find_last_not_of(" \t") + 1);
    Compilation &c = compilation();
    AncestorNames &index = c.ancestorNames;
    bool indexed = index.cls == cls && index.generation == c.parentNamesGeneration;
    if (!indexed) {
        constexpr std::size_t searchedBeforeIndexing = 32;
        Entry *found = nullptr;
        std::size_t searched = 0;
        forEachAncestor(cls, [&](Entry *ancestor) {
            if (ancestorNamed(ancestor, wanted)) found = ancestor;
            return found == nullptr && ++searched < searchedBeforeIndexing;
        });
        if (found != nullptr || searched < searchedBeforeIndexing) return found;
        index = AncestorNames{};
        index.cls = cls;
        index.generation = c.parentNamesGeneration;
        forEachAncestor(cls, [&](Entry *ancestor) {
            auto add = [&](std::string_view name) {
                auto [first, added] = index.byName.insert(internText(name));
                if (added) *first = ancestor;
            };
            EntryExtra &extra = extraOf(ancestor);
            if (const char *ownName = extra.ownName != nullptr ? extra.ownName : ancestor->name)
                add(ownName);
            char **parts = extra.ownQualifiedName;
            std::string_view simple = lastPart(parts);
            bool severalParts = parts != nullptr && parts[0] != nullptr && parts[1] != nullptr;
            if (severalParts) add(scopedName(parts));
            add(simple);
            return true;
        });
    }
    // A name read from the records is their interned text, found by its
    // address before its text is looked up.
    Entry *const *found =
        wanted.data() == name && name[wanted.size()] == '\0' ? index.byName.find(name) : nullptr;
    if (found == nullptr) found = index.byName.findText(wanted);
    return found != nullptr ? *found : nullptr;
}

Entry *vektfindClass(const char *name) {
    if (name == nullptr) return nullptr;
    auto &classes = compilation().classesByName;
    auto found = classes.find(name);
    return found != classes.end() ? found->second : nullptr;
}

// A parent is repeated when its name is among the first `index` distinct
// names of the parents listed before it.
char *vektgetNonRepeatedParent(Entry *reference, int index) {
    const char *name = parentNameForPass(reference);
    Entry *owner = ownerOf(reference);
    if (owner == nullptr || index <= 0) return internText(name);
    ParentListing &listing = parentListing(owner);
    std::size_t position = positionOf(listing, reference);
    const char *interned = nullptr;
    ParentListing::Place first{position, 0};
    if (position < listing.parents.size() && listing.parents[position].name == name) {
        interned = listing.parents[position].interned;
        first = listing.parents[position].first;
    } else {
        // Not one of the owner's parents (or renamed since): looked up by name.
        interned = internText(name);
        if (const ParentListing::Place *earlier = listing.names.find(interned)) first = *earlier;
    }
    bool repeated = first.firstPosition < position && first.rank < static_cast<std::size_t>(index);
    return repeated ? nullptr : const_cast<char *>(interned);
}

Entry *vektnthArg(Entry *method, int index) {
    if (method == nullptr || index < 0) return nullptr;
    Entry *argument = method->argList;
    for (int i = 0; argument != nullptr && i < index; ++i) argument = argument->next;
    return argument;
}

int vektisvoid(void *type, const char *text) {
    if (type != nullptr && (type == compilation().voidType || typeOf(type)->kind == typeVoid))
        return 1;
    if (text == nullptr) return 0;
    std::string_view view = text;
    std::size_t first = view.find_first_not_of(" \t");
    if (first == std::string_view::npos) return 0;
    view = view.substr(first, view.find_last_not_of(" \t") - first + 1);
    return view == "void";
}

int vektreturnsStruct(Entry *method) {
    return method != nullptr && method->fileOrType != nullptr &&
           typeOf(method->fileOrType)->kind == typeStruct;
}

int vekttcSize(TypeCode *typeCode, int) { return typeCode != nullptr ? typeCode->size : 0; }
int vekttcKind(TypeCode *typeCode, int) { return typeCode != nullptr ? typeCode->kind : 0; }
int vekttcAlignment(TypeCode *typeCode, int) {
    return typeCode != nullptr ? typeCode->alignment : 0;
}

// One block holds the item pointers and, after them, the item texts, so
// the caller's one vektsmfree of the items releases everything.
StringSequence vekttcSeqFromListString(const char *list) {
    StringSequence sequence = {};
    if (list == nullptr || *list == '\0') return sequence;
    std::string_view text = list;
    std::size_t count = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    std::size_t pointers = count * sizeof(char *);
    auto *block = static_cast<char *>(vektsmalloc(pointers + text.size() + 1, 0));
    sequence.items = reinterpret_cast<char **>(block);
    char *texts = block + pointers;
    std::memcpy(texts, list, text.size() + 1);
    sequence.items[sequence.count++] = texts;
    for (char *c = texts; *c != '\0'; ++c) {
        if (*c != ',') continue;
        *c = '\0';
        sequence.items[sequence.count++] = c + 1;
    }
    sequence.capacity = sequence.count;
    return sequence;
}

int vektimplicitMeta(Entry *cls) {
    return cls != nullptr && cls->kind == kindClass && extraOf(cls).needsMetaPass ? 1 : 0;
}

void vektinitialiseMeta(Entry *cls, Stab *, int pass, int needsMetaPass) {
    vektmeta = pass;
    if (cls == nullptr || cls->kind != kindClass) return;
    if (pass == 1 && needsMetaPass)
        presentAsMetaclass(cls);
    else
        restoreClass(cls);
}

void vektuninitialiseMeta(Entry *cls) {
    if (cls != nullptr && cls->kind == kindClass) restoreClass(cls);
    vektmeta = 0;
}

// The records of a compilation do not change once built, so each call only
// gives type codes to the records made since the last one: a compilation of
// many classes walks its records once, not once per class.
void vektcreateTypeCodes(Stab *) {
    Compilation &c = compilation();
    TypeCodeProgress &done = c.typeCodesDone;
    for (; done.classes < c.classes.size(); ++done.classes) {
        Entry *cls = c.classes[done.classes];
        cls->classTypeCode = extraOf(cls).classType;
    }
    for (; done.methods < c.methods.size(); ++done.methods) {
        Entry *method = c.methods[done.methods];
        method->typeCode = typeOf(method->fileOrType);
    }
    for (; done.arguments < c.arguments.size(); ++done.arguments) {
        Entry *argument = c.arguments[done.arguments];
        argument->typeCode = typeOf(argument->compilerWord32);
    }
    ++c.typeCodeCreations;
}

void vektcreateStab(Stab *table, int, int entrySize) {
    if (table == nullptr) return;
    *table = Stab{};
    StabData &data = compilation().stabs.emplace_back();
    data.entrySize = entrySize > 0 ? entrySize : 1;
    table->compilerWords[0] = &data;
}

void vektaddEntry(Stab *table, const char *key, const void *entry) {
    StabData *data = stabOf(table);
    if (data == nullptr || key == nullptr) return;
    auto found = data->byKey.find(key);
    char *storage;
    if (found != data->byKey.end()) {
        storage = found->second;
    } else {
        storage = compilation()
                      .stabEntries.emplace_back(static_cast<std::size_t>(data->entrySize))
                      .data();
        data->byKey.emplace(key, storage);
        data->inOrder.push_back(storage);
    }
    if (entry != nullptr) std::memcpy(storage, entry, static_cast<std::size_t>(data->entrySize));
}

void *vektgetEntry(Stab *table, const char *key) {
    StabData *data = stabOf(table);
    if (data == nullptr || key == nullptr) return nullptr;
    auto found = data->byKey.find(key);
    return found != data->byKey.end() ? found->second : nullptr;
}

void *vektstabFirst(Stab *table, int) {
    StabData *data = stabOf(table);
    if (data == nullptr) return nullptr;
    data->cursor = 0;
    return vektstabNext(table, 0);
}

void *vektstabNext(Stab *table, int) {
    StabData *data = stabOf(table);
    if (data == nullptr || data->cursor >= data->inOrder.size()) return nullptr;
    return data->inOrder[data->cursor++];
}

}  // extern "C"
