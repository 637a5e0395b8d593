// The compilation's storage, its globals and the builder calls.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compiler/services/records_internal.h"

extern "C" {
// Keeps the state of one compilation and builds its linked records: classes, modules, methods,
// arguments, data and the cells that order them. The functions reach that state through
// compilation(), which makes it when first needed, and resetCompilation replaces it and clears the
// globals defined here. Records and interned texts live in the compilation's storage, so pointers
// to them must not be used after a reset. Chains grow at the end through a remembered last node.
// Order matters in places: a method's arguments come before its overrides, and data comes before
// the group names that refer to it.
int32_t vektmeta = 0;
int32_t vektCPP = 0;
char *vektclassPrefix = nullptr;
char vektfilePath[VEKT_PATH_SIZE] = "";
char vektfileStem[VEKT_PATH_SIZE] = "";
Entry *vektvekcls = nullptr;
unsigned char vektg_f[VEKT_FLAG_BLOCK_SIZE] = {};
}

namespace vekc {
namespace internal {

namespace {
// Sole owner of the compilation until keepCompilationUntilExit releases it.
std::unique_ptr<Compilation> current;
}

Compilation &compilation() {
    // After keepCompilationUntilExit this is null again, so a later call would start a new, empty
    // compilation.
    if (!current) current = std::make_unique<Compilation>();
    return *current;
}

// An interned text is looked up without a copy; only a new one is stored.
char *internText(std::string_view text) {
    Compilation &c = compilation();
    // The cast only suits the record fields, which are plain char pointers. An interned text is
    // shared by its users and must not be written through.
    return const_cast<char *>(c.strings.intern(text, c.storage));
}

// Makes a copy without looking for an equal text, so unlike internText its result cannot stand for
// the text when pointers are compared.
char *lastingText(std::string_view text) { return compilation().storage.copy(text); }

const ImplicitArguments &implicitArgumentsOf(const Entry *method) {
    // A method without a list gets this shared empty one, so callers can loop over the result
    // without a null test.
    static const ImplicitArguments none;
    const auto *list = static_cast<const ImplicitArguments *>(method->compilerWord80);
    return list != nullptr ? *list : none;
}

EntryExtra &extraOf(Entry *entry) {
    // The entry keeps the address of its extra data, so the container must be one that does not
    // move its elements as it grows.
    if (entry->compilerWord12 == nullptr)
        entry->compilerWord12 = &compilation().extras.emplace_back();
    return *static_cast<EntryExtra *>(entry->compilerWord12);
}

Entry *ownerOf(const Entry *entry) { return static_cast<Entry *>(entry->compilerWord28); }

const char *metaclassNameOf(Entry *cls) {
    EntryExtra &extra = extraOf(cls);
    // A metaclass that was set explicitly wins over the implicit one. Otherwise a class that needs
    // the meta pass, with own name "Foo", answers "M_Foo", formed once and then remembered. The
    // own name must be present for this; makeClass sets it.
    if (extra.ownMetaclass != nullptr) return extra.ownMetaclass->name;
    if (extra.needsMetaPass) {
        if (extra.implicitMetaName == nullptr)
            extra.implicitMetaName = internText(std::string("M_") + extra.ownName);
        return extra.implicitMetaName;
    }
    return "VEKClass";
}

// Returns a view into path, which must outlive the result. "dir/a.b.idl" gives "a.b", and a name
// whose only dot comes first, such as ".idl", is kept whole.
std::string_view fileStem(std::string_view path) {
    std::string_view base = path;
    if (std::size_t slash = base.rfind('/'); slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    if (std::size_t dot = base.rfind('.'); dot != std::string_view::npos && dot != 0)
        base = base.substr(0, dot);
    return base;
}

}  // namespace internal

using namespace internal;

namespace {

// An argument's modifier list is made when it is first given one: few
// arguments carry any.
Entry *newEntry(int kind, InternedText name) {
    Compilation &c = compilation();
    Entry *entry = c.storage.make<Entry>();
    entry->kind = static_cast<uint8_t>(kind);
    entry->name = const_cast<char *>(name.text);
    if (kind != kindArgument) entry->modifierList = &c.modifierLists.emplace_back();
    // The compiler's private data is made when it is first needed.
    return entry;
}

Entry *newEntry(int kind, std::string_view name) {
    return newEntry(kind, InternedText(internText(name)));
}

char **nameArray(const std::vector<std::string_view> &parts) {
    std::vector<char *> &array = compilation().nameArrays.emplace_back();
    for (std::string_view part : parts) array.push_back(internText(part));
    // Readers find the end by this null: two parts give three pointers. The vector must not grow
    // afterwards, because the records point into its buffer.
    array.push_back(nullptr);
    return array.data();
}

// Appends a node to a chain, in constant time: the chain's last node is
// remembered. A remembered node that is no longer last (the chain was changed
// outside the builder) makes it walk the chain once more.
template <typename Node>
Node *lastNode(Node *head, void *remembered) {
    // For an empty chain the remembered node is ignored. A remembered node without a successor is
    // taken as the last one, so code that cuts the end off a chain must also clear what was
    // remembered.
    Node *tail = head == nullptr ? nullptr : static_cast<Node *>(remembered);
    if (head != nullptr && (tail == nullptr || tail->next != nullptr))
        for (tail = head; tail->next != nullptr; tail = tail->next) {}
    return tail;
}

template <typename Node>
void appendLinked(Node *&head, Node *node, void *&remembered) {
    // The node must come with a null next, since it becomes the end of the chain.
    Node *tail = lastNode(head, remembered);
    if (tail == nullptr)
        head = node;
    else
        tail->next = node;
    remembered = node;
}

void appendOwnMethod(Entry *cls, Entry *method) {
    EntryExtra &extra = extraOf(cls);
    appendLinked(cls->methodList, method, extra.tails.methods);
    // Stores the name beside the method, so this list keeps the name the method had when it was
    // added.
    extra.ownMethods.push_back({method, method->name});
}

// Marks the release-order cell made only to carry the data-name chains.
char placeholderMark;

}  // namespace

namespace {
// A raw pointer, so no destructor takes the compilation apart at exit while the memory stays
// reachable.
Compilation *keptUntilExit = nullptr;
}  // namespace

void keepCompilationUntilExit() { keptUntilExit = internal::current.release(); }

// Starts a new compilation in the same process. Entries, types and texts from before become
// invalid here.
void resetCompilation() {
    discardOutputs();
    resetSession();
    internal::current = std::make_unique<Compilation>();
    vektmeta = 0;
    vektCPP = 0;
    // The prefix and the class-object class point into the old compilation, so they must not
    // outlive it.
    vektclassPrefix = nullptr;
    vektfilePath[0] = '\0';
    vektfileStem[0] = '\0';
    vektvekcls = nullptr;
    std::memset(vektg_f, 0, sizeof vektg_f);
}

Stab *symbolTable() {
    Compilation &c = compilation();
    // A null first word means that the table has not been created yet; it is made on first
    // request.
    if (c.symbolTable.compilerWords[0] == nullptr)
        vektcreateStab(&c.symbolTable, 167, sizeof(StabEntry));
    return &c.symbolTable;
}
int typeCodeCreations() { return compilation().typeCodeCreations; }

// Equal types share one record: a compilation of many methods names few
// types, and names them often, so a known type is found by its description
// alone, without interning its texts again.
void *makeType(const TypeDescription &type) {
    Compilation &c = compilation();
    // An empty shape counts as equal to the text, so a description that leaves it out and one that
    // repeats the text find the same record.
    std::string_view shapeText = type.shape.empty() ? type.text : type.shape;
    std::string &key = c.typeKey;
    // The key buffer belongs to the compilation and is reused from call to call. Nulls separate
    // the two texts, and the three numbers follow as raw bytes.
    key.assign(type.text).push_back('\0');
    key.append(shapeText).push_back('\0');
    for (int number : {type.kind, type.size, type.alignment})
        key.append(reinterpret_cast<const char *>(&number), sizeof number);
    auto found = c.typesByDescription.find(key);
    if (found != c.typesByDescription.end()) return found->second;
    const char *text = internText(type.text);
    // With no shape given, both fields of the record point to the same interned text.
    const char *shape = type.shape.empty() ? text : internText(type.shape);
    TypeCode *made = c.storage.make<TypeCode>(text, type.kind, type.size, type.alignment, shape);
    c.typesByDescription.emplace(key, made);
    return made;
}

// This record is not entered in typesByDescription. Code that wants the one void record must ask
// here, as typeHandle does.
void *voidType() {
    Compilation &c = compilation();
    if (c.voidType == nullptr) {
        const char *text = internText("void");
        c.voidType = c.storage.make<TypeCode>(text, typeVoid, 0, 1, text);
    }
    return c.voidType;
}

// A null type reads as an empty text, so callers can print the result directly.
const char *typeText(const void *type) {
    return type != nullptr ? typeOf(const_cast<void *>(type))->text : "";
}
const char *typeShape(const void *type) {
    return type != nullptr ? typeOf(const_cast<void *>(type))->shape : "";
}

void *typeOfEntry(const Entry *entry) {
    if (entry == nullptr) return nullptr;
    // The kind decides which field holds the type. It must be tested first, because fileOrType is
    // the source file in a class and the parent class in a parent reference.
    if (entry->kind == kindArgument || entry->kind == kindData) return entry->compilerWord32;
    if (entry->kind == kindNewMethod || entry->kind == kindOverrideMethod) return entry->fileOrType;
    return nullptr;
}

const char *intern(std::string_view text) { return internText(text); }
const char *findInterned(std::string_view text) { return compilation().strings.find(text); }

Entry *makeClass(const std::vector<std::string_view> &qualifiedName, std::string_view sourceFile) {
    // The C name joins the parts with underscores: "A" and "B" give "A_B".
    std::string name;
    for (std::string_view part : qualifiedName) {
        if (!name.empty()) name += '_';
        name += part;
    }
    Entry *cls = newEntry(kindClass, name);
    cls->qualifiedName = nameArray(qualifiedName);
    cls->fileOrType = internText(sourceFile);
    EntryExtra &extra = extraOf(cls);
    // Second copies of the two name pointers. addParent and metaclassNameOf read these, so a later
    // change to the entry's public name does not affect them.
    extra.ownName = cls->name;
    extra.ownQualifiedName = cls->qualifiedName;
    compilation().classes.push_back(cls);
    compilation().classesByName.emplace(cls->name, cls);
    return cls;
}

const std::vector<Entry *> &compilationClasses() { return compilation().classes; }

Entry *makeModule(std::string_view name) {
    Entry *module = newEntry(kindModule, name);
    module->qualifiedName = nameArray({name});
    return module;
}

void addModuleMember(Entry *module, Entry *member) { extraOf(module).members.push_back(member); }
const std::vector<Entry *> &moduleMembers(Entry *module) { return extraOf(module).members; }

void setClassType(Entry *cls, void *type) { extraOf(cls).classType = typeOf(type); }

void setMetaclass(Entry *cls, Entry *metaclass) {
    cls->metaclass = metaclass;
    extraOf(cls).ownMetaclass = metaclass;
    // setImplicitMeta and addParent raise this count too. Any new function that changes parents or
    // metaclasses here needs to do the same.
    ++compilation().parentNamesGeneration;
}

void setRelatedClass(Entry *cls, std::string_view relatedClassName) {
    // Only the name is recorded, so the related class need not have been made.
    cls->relatedClass =
        compilation().storage.make<RelatedClassRecord>(internText(relatedClassName));
}

void setImplicitMeta(Entry *cls, bool needsMetaPass) {
    // Turning this off again is enough to hide an implicit name already formed, since
    // metaclassNameOf tests the flag before it uses the name.
    extraOf(cls).needsMetaPass = needsMetaPass;
    ++compilation().parentNamesGeneration;
}

Entry *addParent(Entry *cls, Entry *parentClass) {
    EntryExtra &parentExtra = extraOf(parentClass);
    // The parents list holds a separate reference entry for each parent and not the parent itself.
    // The reference takes the parent's own names, or its public ones if it has no others;
    // fileOrType leads to the parent class and compilerWord28 back to the child.
    Entry *reference = newEntry(kindParentReference,
                                parentExtra.ownName ? parentExtra.ownName : parentClass->name);
    reference->qualifiedName =
        parentExtra.ownQualifiedName ? parentExtra.ownQualifiedName : parentClass->qualifiedName;
    reference->fileOrType = parentClass;
    reference->compilerWord28 = cls;
    appendLinked(cls->parents, compilation().storage.make<EntryCell>(reference, nullptr),
                 extraOf(cls).tails.parents);
    ++compilation().parentNamesGeneration;
    return reference;
}

Entry *addMethod(Entry *cls, std::string_view name, void *returnType, int line, int kind) {
    return addMethod(cls, InternedText(internText(name)), returnType, line, kind);
}

Entry *addMethod(Entry *cls, InternedText name, void *returnType, int line, int kind) {
    // A null return type means void, so the method has a type record and a return text in either
    // case.
    if (returnType == nullptr) returnType = voidType();
    Entry *method = newEntry(kind, name);
    method->fileOrType = returnType;
    method->returnTypeText = const_cast<char *>(typeOf(returnType)->text);
    method->line = line;
    // Both fields start as the class, but they are separate: setIntroducedBy changes only this
    // one, and ownerOf still finds the class that holds the method.
    method->introducedBy = cls;
    method->compilerWord28 = cls;
    appendOwnMethod(cls, method);
    compilation().methods.push_back(method);
    return method;
}

Entry *addOverride(Entry *cls, Entry *inherited, int line) {
    Compilation &c = compilation();
    // The entry is filled directly, without newEntry, because the name is already interned in the
    // inherited method.
    Entry *method = c.storage.make<Entry>();
    method->kind = kindOverrideMethod;
    method->name = inherited->name;
    method->modifierList = &c.modifierLists.emplace_back();
    method->compilerWord80 = inherited->compilerWord80;  // the implicit arguments
    method->fileOrType = inherited->fileOrType;
    method->returnTypeText = inherited->returnTypeText;
    method->line = line;
    // The override shares the inherited argument chain and copies its count. The inherited method
    // must therefore have its arguments and implicit arguments before this call, and adding an
    // argument to the override would lengthen the other method's chain.
    method->argList = inherited->argList;
    method->argCount = inherited->argCount;
    // This is the nearest method overridden, while introducedBy goes back to the start. If A
    // introduces a method, B overrides it and C overrides B's, then C's entry points to B's method
    // here and to A as the introducer.
    method->overriddenMethod = inherited;
    method->introducedBy = inherited->introducedBy;
    method->compilerWord28 = cls;
    appendOwnMethod(cls, method);
    c.methods.push_back(method);
    return method;
}

Entry *addArgument(Entry *method, std::string_view name, std::string_view declaration, void *type,
                   int mode) {
    return addArgument(method, InternedText(internText(name)),
                       InternedText(internText(declaration)), type, mode);
}

Entry *addArgument(Entry *method, InternedText name, InternedText declaration, void *type,
                   int mode) {
    Entry *argument = newEntry(kindArgument, name);
    argument->declaration = const_cast<char *>(declaration.text);
    argument->argMode = static_cast<uint8_t>(mode);
    argument->compilerWord32 = type;
    // The method's compilerWord44 remembers the last argument. The count is raised in step with
    // the chain.
    appendLinked(method->argList, argument, method->compilerWord44);
    ++method->argCount;
    compilation().arguments.push_back(argument);
    return argument;
}

void setImplicitArguments(Entry *method, std::initializer_list<std::string_view> declarations,
                          std::initializer_list<std::string_view> names) {
    setImplicitArguments(method, implicitArgumentList(declarations, names));
}

void setImplicitArguments(Entry *method, const ImplicitArgumentList *list) {
    // The list is shared and not copied, so it must last as long as the method. Lists from
    // implicitArgumentList belong to the compilation and do.
    method->compilerWord80 = const_cast<ImplicitArgumentList *>(list);
}

const ImplicitArgumentList *
implicitArgumentList(std::initializer_list<std::string_view> declarations,
                     std::initializer_list<std::string_view> names) {
    // A compilation knows a few lists, each shared by many methods: a known
    // one is found by its texts, without interning or copying them.
    auto holds = [](const std::vector<const char *> &interned,
                    std::initializer_list<std::string_view> texts) {
        // The sizes are compared first, because this form of std::equal would otherwise read past
        // the end of a shorter interned list.
        return interned.size() == texts.size() &&
               std::equal(texts.begin(), texts.end(), interned.begin(),
                          [](std::string_view text, const char *known) { return text == known; });
    };
    // Methods keep pointers to these lists; a deque leaves its elements in place when one is added
    // at the end.
    std::deque<ImplicitArguments> &known = compilation().implicitArguments;
    auto found = std::find_if(known.begin(), known.end(), [&](const ImplicitArguments &list) {
        return holds(list.declarations, declarations) && holds(list.names, names);
    });
    if (found != known.end()) return &*found;
    ImplicitArguments made;
    for (std::string_view declaration : declarations)
        made.declarations.push_back(internText(declaration));
    for (std::string_view name : names) made.names.push_back(internText(name));
    return &known.emplace_back(std::move(made));
}

void setIntroducedBy(Entry *method, Entry *cls) { method->introducedBy = cls; }

Entry *addData(Entry *cls, std::string_view name, std::string_view declaration, void *type) {
    Entry *data = newEntry(kindData, name);
    data->declaration = internText(declaration);
    data->compilerWord32 = type;
    data->compilerWord28 = cls;
    EntryExtra &extra = extraOf(cls);
    appendLinked(cls->dataList, data, extra.tails.data);
    // With two data items of the same name the index keeps the first, while the chain holds both.
    if (auto [slot, isNew] = extra.dataByName.insert(data->name); isNew) *slot = data;
    return data;
}

void addInheritedMethod(Entry *cls, Entry *method) {
    // A list that ends in another class's cells takes no more cells.
    EntryExtra &extra = extraOf(cls);
    // Appending would write into the cells of the other class and change its list too, so the
    // process stops here.
    if (extra.sharesInherited) std::abort();
    ++compilation().inheritedCellsChanged;
    appendLinked(cls->inheritedMethods, compilation().storage.make<EntryCell>(method, nullptr),
                 extra.tails.inherited);
}

void shareInheritedMethods(Entry *cls, EntryCell *cells) {
    // With nothing to share, the class stays open for addInheritedMethod.
    if (cells == nullptr) return;
    ++compilation().inheritedCellsChanged;
    EntryCell *&head = cls->inheritedMethods;
    EntryExtra &extra = extraOf(cls);
    // Own cells stay in front: own a, b and shared c, d give a, b, c, d, where c and d are still
    // the other class's cells.
    EntryCell *tail = lastNode(head, extra.tails.inherited);
    if (head == nullptr)
        head = cells;
    else
        tail->next = cells;
    // The shared cells are the other class's: an append would walk into them.
    extra.tails.inherited = nullptr;
    // From here on addInheritedMethod aborts for this class, so its own inherited cells have to be
    // added before this call.
    extra.sharesInherited = true;
}

void addReintroducedMethod(Entry *cls, Entry *method) {
    extraOf(cls).reintroduced.push_back(method);
    ++compilation().reintroducedAdded;
}

OrderCell *addReleaseOrderCell(Entry *cls, const char *name, Entry *entry) {
    // A null name is passed on as null and not turned into an empty text.
    return addReleaseOrderCell(cls, InternedText(name != nullptr ? internText(name) : nullptr),
                               entry);
}

OrderCell *addReleaseOrderCell(Entry *cls, InternedText name, Entry *entry) {
    char *interned = const_cast<char *>(name.text);
    OrderCell *first = cls->releaseOrder;
    // The mark is compared by address, so no other cell can be mistaken for the placeholder.
    // Clearing it makes this an ordinary cell, and the next call appends after it instead of
    // filling it again.
    if (first != nullptr && first->compilerWord12 == &placeholderMark) {
        // The data-name chains came first: their carrier becomes the first cell.
        first->compilerWord12 = nullptr;
        first->name = interned;
        first->entry = entry;
        return first;
    }
    OrderCell *cell = compilation().storage.make<OrderCell>();
    cell->name = interned;
    cell->entry = entry;
    appendLinked(cls->releaseOrder, cell, extraOf(cls).tails.releaseOrder);
    return cell;
}

void addDataGroupName(Entry *cls, int group, std::string_view dataName) {
    Compilation &c = compilation();
    // The data-name chains hang from the first release-order cell. If there is none yet, a marked
    // cell is made to carry them, and addReleaseOrderCell later turns it into the real first cell.
    if (cls->releaseOrder == nullptr) {
        cls->releaseOrder = c.storage.make<OrderCell>();
        cls->releaseOrder->compilerWord12 = &placeholderMark;
    }
    OrderCell *first = cls->releaseOrder;
    OrderCell *cell = c.storage.make<OrderCell>();
    cell->name = internText(dataName);
    EntryExtra &extra = extraOf(cls);
    // The entry is found only if addData has already run for this name; otherwise the cell carries
    // just the name.
    if (Entry **found = extra.dataByName.find(cell->name)) cell->entry = *found;
    // Group 1 and group 2 pick their own chains, and any other number goes to the third. The index
    // of the remembered tail below must follow the same choice.
    OrderCell **chain = group == 1   ? &first->firstDataGroup
                        : group == 2 ? &first->secondDataGroup
                                     : &first->thirdDataGroup;
    appendLinked(*chain, cell, extra.tails.dataGroups[group == 1 ? 0 : group == 2 ? 1 : 2]);
}

namespace {
void setModifier(ModifierList &list, std::string_view name, ModifierValue value) {
    // A modifier given without a value is stored as the one-character text "\x01", which keeps it
    // distinct from one given an empty value.
    list.set(internText(name), value ? internText(*value) : internText("\x01"));
}

ModifierList &modifiersOf(Entry *entry) {
    ++compilation().modifiersSet;
    // Arguments are made without a list, so their first modifier creates it here.
    if (entry->modifierList == nullptr)
        entry->modifierList = &compilation().modifierLists.emplace_back();
    return *entry->modifierList;
}
}  // namespace

void addModifier(Entry *entry, std::string_view name, ModifierValue value) {
    setModifier(modifiersOf(entry), name, value);
}

void addOwnModifier(Entry *entry, std::string_view name,
                    std::initializer_list<std::string_view> valueParts) {
    addOwnModifier(entry, InternedText(internText(name)), valueParts);
}

void addOwnModifier(Entry *entry, InternedText name,
                    std::initializer_list<std::string_view> valueParts) {
    // The value parts are joined into one new text in the compilation's storage and are not
    // interned. The caller's parts need to last only for this call.
    modifiersOf(entry).set(name.text, compilation().storage.copyJoined(valueParts));
}

bool hasModifier(const Entry *entry, std::string_view name) {
    // An entry without a list simply has no modifiers; this is the usual case for arguments.
    return entry->modifierList != nullptr && entry->modifierList->find(name) != nullptr;
}

bool hasModifier(const Entry *entry, InternedText name) {
    return entry->modifierList != nullptr && entry->modifierList->find(name.text) != nullptr;
}

void setGlobalModifier(std::string_view name, ModifierValue value) {
    setModifier(compilation().globalModifiers, name, value);
}

void addPassthru(Entry *cls, std::string_view key, bool after, std::string_view text) {
    // Texts given for the same key and the same side are joined in the order of the calls, with
    // nothing put between them.
    extraOf(cls).passthru[{std::string(key), after}] += text;
}

void setSourceFile(std::string_view path, std::optional<std::string_view> stem) {
    // Both texts are emptied first, so after a path that is too long they are empty and do not
    // still name the previous file.
    vektfilePath[0] = '\0';
    vektfileStem[0] = '\0';
    // A path of exactly VEKT_PATH_SIZE characters is refused as well, since the terminating null
    // needs the last place.
    if (path.size() >= VEKT_PATH_SIZE) {
        report(Severity::error, "", 0, 0, diag::source_path_too_long,
               {std::string(path.substr(0, 64)) + "..."});
        return;
    }
    std::memcpy(vektfilePath, path.data(), path.size());
    vektfilePath[path.size()] = '\0';
    std::string_view base = fileStem(path);
    // A given stem that would not fit is passed over in favour of the one from the path, which
    // fits because it is part of a path already checked. A given stem that is empty is used as it
    // is.
    if (stem && stem->size() < VEKT_PATH_SIZE) base = *stem;
    std::memcpy(vektfileStem, base.data(), base.size());
    vektfileStem[base.size()] = '\0';
}

void setFunctionPrefix(Entry *cls, std::string_view prefix) {
    // The prefix belongs to this class alone, while setClassPrefix sets one global for the
    // compilation.
    extraOf(cls).functionPrefix = internText(prefix);
}

void setClassPrefix(std::string_view prefix) { vektclassPrefix = internText(prefix); }

void setClassObjectClass(Entry *cls) { vektvekcls = cls; }

void setInheritanceConflictCheck(bool on) {
    // The bit means that the check is off, so switching the check on clears it. Other bits of the
    // byte are kept, and the zeroed block left by resetCompilation has the check on.
    if (on)
        vektg_f[VEKT_NO_CONFLICT_CHECK_BYTE] &=
            static_cast<unsigned char>(~VEKT_NO_CONFLICT_CHECK_BIT);
    else
        vektg_f[VEKT_NO_CONFLICT_CHECK_BYTE] |= VEKT_NO_CONFLICT_CHECK_BIT;
}

}  // namespace vekc
