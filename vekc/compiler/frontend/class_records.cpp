// The class records of an interface.
#include "compiler/frontend/class_records.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "compiler/services/builder.h"
#include "compiler/services/identifier_characters.h"
#include "compiler/frontend/c_declarations.h"
#include "compiler/frontend/report.h"
#include "compiler/frontend/scopes.h"
#include "vekc_services.h"

namespace vekc::front {

using namespace syntax;

namespace {

void addModifierText(Entry *entry, const std::string &name,
                     const std::optional<std::string> &value) {
    if (value) {
        addModifier(entry, name, ModifierValue(*value));
    } else {
        addModifier(entry, name, std::nullopt);
    }
}

// The emitters write the values of these modifiers as C identifiers
// (function, stub and class names) or as the start of one (prefixes,
// which may be empty): any other value would break the header, so it is
// reported here, at the modifier.
// Returns whether the value may stand.
bool checkIdentifierValue(const Modifier &modifier) {
    static const std::set<std::string, std::less<>> names{
        "apply", "classinit", "generateapply", "migrate", "vekallocate", "vekdeallocate"};
    static const std::set<std::string, std::less<>> prefixes{"classprefix", "externalprefix",
                                                             "functionprefix"};
    bool isName = names.count(modifier.name) != 0;
    bool isPrefix = prefixes.count(modifier.name) != 0;
    if (!modifier.value || (!isName && !isPrefix)) return true;
    const std::string &value = *modifier.value;
    if (value.empty() && modifier.name == "migrate")
        return false;  // names no class: migration_without_class
    bool fits = value.empty() ? isPrefix
                              : isIdentifierStart(value[0]) &&
                                    std::all_of(value.begin(), value.end(), isIdentifierCharacter);
    if (!fits)
        reportError(modifier.location,
                    isPrefix ? diag::modifier_not_identifier_start : diag::modifier_not_identifier,
                    {modifier.name, cStringLiteral(value, ControlEscapes::named)});
    return fits;
}

// Whether the record's text is the name, read no further than either.
bool sameText(const char *text, const std::string &name) {
    return std::strncmp(text, name.c_str(), name.size()) == 0 && text[name.size()] == '\0';
}

// A modifier value that names a declaration: "A::B" or "::A::B".
ScopedName scopedValue(const Modifier &modifier) {
    ScopedName name;
    name.location = modifier.location;
    std::string text = *modifier.value;
    if (text.starts_with("::")) {
        name.fromRoot = true;
        text = text.substr(2);
    }
    for (size_t start = 0;;) {
        size_t end = text.find("::", start);
        name.parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return name;
}

}  // namespace

Entry *ClassRecords::makeRecord(ClassInfo &info, const char *sourceFile) {
    std::vector<std::string_view> qualified;
    for (const std::string &part : info.scope->parts) qualified.push_back(intern(part));
    info.entry = makeClass(qualified, sourceFile);
    classOfEntry_.emplace(info.entry, &info);
    for (size_t i = 0; i < info.parents.size(); ++i) {
        info.parentReferences[i].second = addParent(info.entry, info.parents[i]->entry);
    }
    collectInherited(info);
    return info.entry;
}

const Declaration *ClassRecords::readImplementationMarks(ClassInfo &info,
                                                         const Declaration &interface) {
    const Declaration *implementation = nullptr;
    for (const DeclarationPtr &member : interface.body) {
        if (member->kind != Declaration::Kind::implementation) continue;
        if (implementation) {
            reportError(member->location, diag::implementation_twice, {interface.name});
            continue;
        }
        implementation = member.get();
        for (const ImplementationItem &item : member->implementation) {
            if (item.kind != ImplementationItem::Kind::targetModifiers) continue;
            for (const Modifier &modifier : item.modifiers) {
                if (modifier.name == "nodata") info.noData.insert(item.target);
                if (modifier.name == "override") info.overrideTargets.insert(item.target);
            }
        }
    }
    return implementation;
}

// Every method of every ancestor: parents in order, each parent's own
// new methods before its ancestors'; each method entry once. A class with
// one parent lists that parent's new methods and then shares the parent's
// own list, which is the same walk's result, so a deep chain of classes
// costs one cell per new method.
void ClassRecords::collectInherited(ClassInfo &info) {
    std::vector<const ClassInfo *> order;  // the ancestors, in the walk's order
    if (info.parents.size() == 1 && info.parents[0]->entry != nullptr) {
        const ClassInfo *parent = info.parents[0];
        for (Entry *method : parent->ownMethods)
            if (method->kind == kindNewMethod) addInheritedMethod(info.entry, method);
        shareInheritedMethods(info.entry, parent->entry->inheritedMethods);
        info.onlyParent = parent;
    } else {
        std::set<const Entry *> seen;
        std::set<const ClassInfo *> visited;
        std::vector<const ClassInfo *> pending(info.parents.rbegin(), info.parents.rend());
        while (!pending.empty()) {
            const ClassInfo *ancestor = pending.back();
            pending.pop_back();
            if (!visited.insert(ancestor).second) continue;
            info.ancestorOrder.emplace_back(ancestor,
                                            static_cast<uint32_t>(info.ancestorOrder.size()));
            for (Entry *method : ancestor->ownMethods) {
                if (method->kind != kindNewMethod) continue;
                if (!seen.insert(method).second) continue;
                addInheritedMethod(info.entry, method);
            }
            for (auto parent = ancestor->parents.rbegin(); parent != ancestor->parents.rend();
                 ++parent)
                pending.push_back(*parent);
        }
    }
    std::sort(info.ancestorOrder.begin(), info.ancestorOrder.end());
}

// Where an ancestor stands in the order the class lists inherited methods;
// none for a class that is no ancestor.
std::optional<uint32_t> ClassRecords::ancestorPlace(const ClassInfo &info,
                                                    const ClassInfo *ancestor) {
    uint32_t steps = 0;
    const ClassInfo *current = &info;
    for (; current->onlyParent != nullptr; current = current->onlyParent, ++steps)
        if (current->onlyParent == ancestor) return steps;
    auto found = std::lower_bound(current->ancestorOrder.begin(), current->ancestorOrder.end(),
                                  std::make_pair(ancestor, uint32_t{0}));
    if (found == current->ancestorOrder.end() || found->first != ancestor) return std::nullopt;
    return steps + found->second;
}

// The first inherited method of the name, in the order the class lists
// them: of the ancestors that define the name, the one met first.
Entry *ClassRecords::inheritedMethod(const ClassInfo &info, std::string_view name) {
    return firstDefinition(info, newMethodsByName_.findText(name));
}

Entry *ClassRecords::inheritedMethodNamed(const ClassInfo &info, const char *internedName) {
    return firstDefinition(info, newMethodsByName_.find(internedName));
}

// Of the definitions of one name (the last of them, plus one), the one
// the class inherits first.
Entry *ClassRecords::firstDefinition(const ClassInfo &info, const std::size_t *last) {
    Entry *first = nullptr;
    uint32_t firstPlace = UINT32_MAX;
    for (std::size_t at = last ? *last : 0; at != 0; at = definitions_[at - 1].next) {
        const Definition &definition = definitions_[at - 1];
        std::optional<uint32_t> place = ancestorPlace(info, definition.owner);
        if (place && *place < firstPlace) {
            first = definition.method;
            firstPlace = *place;
        }
    }
    return first;
}

// The class-object class's new method of the name, for an override that
// carries "class".
Entry *ClassRecords::classObjectMethod(const ImplementationItem &item, std::string_view name) {
    bool forMetaclass = false;
    for (const Modifier &modifier : item.modifiers) forMetaclass |= modifier.name == "class";
    Scope *global = scopes_.global();
    auto found = global->names.find(classObjectClassName);
    if (!forMetaclass || found == global->names.end() ||
        found->second->kind != Symbol::Kind::interface)
        return nullptr;
    for (Entry *method : found->second->cls->ownMethods)
        if (method->kind == kindNewMethod && name == method->name) return method;
    return nullptr;
}

ClassInfo::ClaimedName *ClassRecords::claimMethodName(ClassInfo &info, const char *name,
                                                      const SourceLocation &location) {
    auto [claimed, isNew] = info.methods.insert(name);
    if (!isNew) {
        reportError(location, diag::already_defined, {name, where(claimed->claimed)},
                    {noteAt(claimed->claimed, diag::note_first_defined, {name})});
        return nullptr;
    }
    claimed->claimed = location;
    return claimed;
}

// A new method. One that re-declares an inherited name is reintroduced
// instead: the class lists the inherited method again (with its
// signature) and makes no entry of its own; null is returned. A
// re-declaration of a method the class overrides is that override only.
Entry *ClassRecords::newMethod(ClassInfo &info, const char *name, ClassInfo::ClaimedName &claimed,
                               const TypeInfo &returnType, const SourceLocation &location) {
    // One probe both finds the name's definitions and makes its place: a
    // name no class has defined yet is inherited from none.
    auto [last, firstOfName] = newMethodsByName_.insert(name);
    if (!firstOfName) {
        if (Entry *inherited = firstDefinition(info, last)) {
            if (info.overrideTargets.count(name)) return nullptr;
            addReintroducedMethod(info.entry, inherited);
            info.reintroduced.insert(name);
            return nullptr;
        }
    }
    Entry *method = addMethod(info.entry, InternedText(name), typeHandle(returnType), location.line,
                              kindNewMethod);
    info.ownMethods.push_back(method);
    if (claimed.method == nullptr) claimed.method = method;
    definitions_.push_back({&info, method, *last});
    *last = definitions_.size();
    return method;
}

void ClassRecords::setImplicit(Entry *method, bool withContext) {
    if (options_.oidl) return;
    const ImplicitArgumentList *&list = implicitLists_[withContext];
    if (list == nullptr)
        list = withContext
                   ? implicitArgumentList({"Environment *ev", "Context *ctx"}, {"ev", "ctx"})
                   : implicitArgumentList({"Environment *ev"}, {"ev"});
    setImplicitArguments(method, list);
}

// The parameter before `index` of the same name, or null. Operations
// have few parameters: those are compared in place, and only a long list
// is indexed.
const Declarator *ClassRecords::earlierParameterNamed(const Declaration &operation,
                                                      std::size_t index) {
    const List<Parameter> &parameters = operation.parameters;
    const std::string &name = parameters[index].declarator.name;
    constexpr std::size_t indexedFrom = 16;
    if (parameters.size() < indexedFrom) {
        for (std::size_t i = 0; i < index; ++i)
            if (parameters[i].declarator.name == name) return &parameters[i].declarator;
        return nullptr;
    }
    if (index == 0) parameterNames_.clear();
    auto [found, added] = parameterNames_.emplace(name, &parameters[index].declarator);
    return added ? nullptr : found->second;
}

// A parameter's declaration, interned. Without bounds it depends on the
// type's record (its text and layout), how the type is passed, the name
// and the mode alone, and those repeat from operation to operation: each
// is formed once.
const char *ClassRecords::parameterText(const TypeInfo &type, const char *name,
                                        const std::string &bounds, ParameterMode mode) {
    DeclarationKey key{typeHandle(type), name,
                       static_cast<int>(mode) * 4 + type.object * 2 + type.inByPointer};
    const char **known = nullptr;
    if (bounds.empty()) {
        known = &declarations_[key];
        if (*known != nullptr) return *known;
    }
    formParameterDeclaration(declaration_, type, name, bounds, mode);
    const char *text = intern(declaration_);
    if (known != nullptr) *known = text;
    return text;
}

void ClassRecords::buildOperation(ClassInfo &info, const Declaration &operation) {
    const TypeInfo *returnType = types_.resolve(*operation.type, info.scope);
    std::vector<ResolvedParameter> &arguments = parameters_;
    arguments.clear();
    bool ok = returnType != nullptr;
    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
        const Parameter &parameter = operation.parameters[i];
        const Declarator &declarator = parameter.declarator;
        if (const Declarator *first = earlierParameterNamed(operation, i)) {
            reportError(declarator.location, diag::member_twice,
                        {declarator.name, operation.name, where(first->location)},
                        {noteAt(first->location, diag::note_first_defined, {declarator.name})});
            ok = false;
        }
        const TypeInfo *type = types_.resolve(*parameter.type, info.scope);
        if (!type) {
            ok = false;
            continue;
        }
        ResolvedParameter &argument = arguments.emplace_back();
        argument.parameter = &parameter;
        argument.type = type;
        argument.declared = types_.declared(*type, declarator, info.scope, &argument.bounds);
        if (!argument.declared) {
            arguments.pop_back();
            ok = false;
        }
    }
    // A oneway call returns at once: nothing can come back from it.
    if (operation.oneway) {
        bool returnsNothing = !returnType || returnType->isVoid;
        bool onlyIn = true;
        for (const Parameter &parameter : operation.parameters)
            onlyIn &= parameter.mode == ParameterMode::in;
        if (!returnsNothing || !onlyIn || !operation.raises.empty()) {
            reportError(operation.location, diag::bad_oneway_operation, {operation.name});
            ok = false;
        }
    }
    for (const ScopedName &raised : operation.raises) {
        Symbol *exception = scopes_.resolve(raised, info.scope);
        if (exception && exception->kind != Symbol::Kind::exception) {
            reportError(raised.location, diag::not_an_exception, {raised.text()});
        }
    }
    if (!ok) info.failedMembers.insert(operation.name);
    const char *name = intern(operation.name);
    ClassInfo::ClaimedName *claimed = claimMethodName(info, name, operation.location);
    if (claimed == nullptr || !ok) return;
    Entry *method = newMethod(info, name, *claimed, *returnType, operation.location);
    if (!method) return;
    for (const ResolvedParameter &argument : arguments) {
        const Parameter &parameter = *argument.parameter;
        const char *argumentName = intern(parameter.declarator.name);
        addArgument(method, InternedText(argumentName),
                    InternedText(parameterText(*argument.type, argumentName, argument.bounds,
                                               parameter.mode)),
                    typeHandle(*argument.declared), static_cast<int>(parameter.mode));
    }
    setImplicit(method, operation.hasContext);
    if (operation.oneway) addModifier(method, "oneway");
}

void ClassRecords::buildAttribute(ClassInfo &info, const Declaration &attribute) {
    const TypeInfo *type = types_.resolve(*attribute.type, info.scope);
    if (!type) {
        for (const Declarator &declarator : attribute.declarators) {
            info.failedMembers.insert(declarator.name);
            info.failedMembers.insert("_get_" + declarator.name);
            info.failedMembers.insert("_set_" + declarator.name);
        }
        return;
    }
    for (const Declarator &declarator : attribute.declarators) {
        const std::string &name = declarator.name;
        if (auto found = info.attributes.find(name); found != info.attributes.end()) {
            reportError(declarator.location, diag::already_defined,
                        {name, where(found->second.location)},
                        {noteAt(found->second.location, diag::note_first_defined, {name})});
            continue;
        }
        AttributeInfo &attributeInfo = info.attributes[name];
        attributeInfo.location = declarator.location;
        const char *getter = intern("_get_" + name);
        if (ClassInfo::ClaimedName *claimed = claimMethodName(info, getter, declarator.location)) {
            attributeInfo.getter = newMethod(info, getter, *claimed, *type, declarator.location);
            if (attributeInfo.getter) setImplicit(attributeInfo.getter, false);
        }
        if (!attribute.readonly) {
            const char *setter = intern("_set_" + name);
            if (ClassInfo::ClaimedName *claimed =
                    claimMethodName(info, setter, declarator.location))
                attributeInfo.setter =
                    newMethod(info, setter, *claimed, types_.basic("void"), declarator.location);
        }
        if (attributeInfo.setter) {
            addArgument(attributeInfo.setter, intern(name),
                        intern(parameterDeclaration(*type, name, "", ParameterMode::in)),
                        typeHandle(*type), static_cast<int>(ParameterMode::in));
            setImplicit(attributeInfo.setter, false);
        }
        if (!info.noData.count(name)) {
            attributeInfo.data = newData(info, name, plainDeclaration(*type, name, ""), *type,
                                         declarator.location, name);
        }
    }
}

Entry *ClassRecords::newData(ClassInfo &info, const std::string &name,
                             const std::string &declaration, const TypeInfo &type,
                             const SourceLocation &location, const std::string &attribute) {
    if (auto found = info.dataByName.find(name); found != info.dataByName.end()) {
        reportError(location, diag::already_defined,
                    {name, where(info.data[found->second].location)},
                    {noteAt(info.data[found->second].location, diag::note_first_defined, {name})});
        return nullptr;
    }
    Entry *data = addData(info.entry, intern(name), intern(declaration), typeHandle(type));
    info.dataByName.emplace(name, info.data.size());
    info.data.push_back({name, attribute, data, type, location});
    return data;
}

// ---- The implementation section ----------------------------------------------------

void ClassRecords::buildImplementation(ClassInfo &info, const Declaration &implementation) {
    using Kind = ImplementationItem::Kind;
    Entry *cls = info.entry;
    // Data declarations first, so that modifiers and the release order
    // may name them wherever they stand.
    for (const ImplementationItem &item : implementation.implementation) {
        if (item.kind != Kind::data) continue;
        const TypeInfo *type = types_.resolve(*item.type, info.scope);
        for (const Declarator &declarator : item.declarators) {
            std::string bounds;
            const TypeInfo *declared =
                type ? types_.declared(*type, declarator, info.scope, &bounds) : nullptr;
            if (!declared) {
                info.failedMembers.insert(declarator.name);
                continue;
            }
            newData(info, declarator.name, plainDeclaration(*type, declarator.name, bounds),
                    *declared, declarator.location, "");
        }
    }
    const ImplementationItem *releaseOrder = nullptr;
    std::vector<size_t> namedData;
    for (const ImplementationItem &item : implementation.implementation) {
        if (tooManyErrors()) return;
        switch (item.kind) {
        case Kind::data:
            break;
        case Kind::releaseOrder:
            if (releaseOrder) {
                reportError(
                    item.location, diag::already_defined,
                    {"releaseorder", where(releaseOrder->location)},
                    {noteAt(releaseOrder->location, diag::note_first_defined, {"releaseorder"})});
            } else {
                releaseOrder = &item;
                buildReleaseOrder(info, item, namedData);
            }
            break;
        case Kind::classModifier:
            classModifier(info, item.modifier);
            break;
        case Kind::targetModifiers:
            targetModifiers(info, item);
            break;
        case Kind::passthru: {
            bool after = item.passthruKey.ends_with("_after");
            std::string key = item.passthruKey.starts_with("C_xih") ? "C.xih" : "C.ih";
            addPassthru(cls, intern(key), after, intern(item.passthruText));
            break;
        }
        }
    }
    if (releaseOrder) buildDataGroups(info, namedData);
}

void ClassRecords::classModifier(ClassInfo &info, const Modifier &modifier) {
    Entry *cls = info.entry;
    checkIdentifierValue(modifier);
    if (modifier.name == "metaclass" && modifier.value) {
        Symbol *symbol = scopes_.resolve(scopedValue(modifier), info.scope);
        if (!symbol) return;
        if (symbol->kind != Symbol::Kind::interface) {
            reportError(modifier.location,
                        symbol->kind == Symbol::Kind::forwardInterface ? diag::interface_not_defined
                                                                       : diag::not_an_interface,
                        {*modifier.value});
            return;
        }
        setMetaclass(cls, symbol->cls->entry);
    } else if (modifier.name == "functionprefix" && modifier.value) {
        setFunctionPrefix(cls, *modifier.value);
    } else if (modifier.name == "relatedclass" && modifier.value) {
        // The related class selects the implementation section by its C
        // name. It may be defined elsewhere: then the name written, its
        // scope parts joined with "_", stands for it.
        ScopedName name = scopedValue(modifier);
        Symbol *symbol = scopes_.lookupQuietly(name, info.scope);
        bool isClass = symbol && (symbol->kind == Symbol::Kind::interface ||
                                  symbol->kind == Symbol::Kind::forwardInterface);
        setRelatedClass(cls, intern(isClass ? symbol->type.id : joined(name.parts, "_")));
    }
    if (modifier.name == "directinitclasses" && modifier.value)
        checkDirectInitClasses(info, modifier);
    if (modifier.value && inheritedMethod(info, modifier.name))
        checkMigration(info, modifier.location, modifier.name, *modifier.value);
    addModifierText(cls, modifier.name, modifier.value);
}

// Every class listed for direct initialization is an ancestor: the header
// registers each by its identifier, and one that is no ancestor has none.
void ClassRecords::checkDirectInitClasses(ClassInfo &info, const Modifier &modifier) {
    const std::string &list = *modifier.value;
    for (size_t start = 0;;) {
        size_t comma = list.find(',', start);
        std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (vektAncestorClass(info.entry, name.c_str()) == nullptr)
            reportError(modifier.location, diag::direct_init_class_not_ancestor,
                        {info.symbol->name, name});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// A migration names the class the method's implementation comes from: the
// emitters take the rest of the value after the marker as that class's C
// name. Whether the class exists and holds the method is known once every
// class is built (checkMigrations).
void ClassRecords::checkMigration(ClassInfo &info, const SourceLocation &location,
                                  const std::string &method, const std::string &value) {
    static constexpr std::string_view marker = "migrate=";
    size_t found = value.find(marker);
    if (found == std::string::npos) return;
    size_t source = found + marker.size();
    if (source == value.size() || value[source] == ',') {
        reportError(location, diag::migration_without_class, {method, info.symbol->name});
        return;
    }
    info.migrated.insert(method);
    migrations_.push_back({&info, location, method, value.substr(source)});
}

// Whether the class data of the class holds a token of the method's name:
// for a method the class introduces, reintroduces, names in its release
// order or migrates itself.
bool ClassRecords::holdsMethodToken(const ClassInfo &info, const std::string &method) {
    if (Entry *found = info.methodNamed(method); found != nullptr && found->kind == kindNewMethod)
        return true;
    if (info.reintroduced.count(method) != 0 || info.migrated.count(method) != 0) return true;
    for (const OrderCell *cell = info.entry->releaseOrder;
         cell != nullptr && (cell->name || cell->entry); cell = cell->next)
        if (cell->name != nullptr && method == cell->name) return true;
    return false;
}

// The header takes a migrated method from the named class's class data, so
// that class is declared (in this file or an included one) and its class
// data holds the method.
void ClassRecords::checkMigrations() {
    for (const Migration &migration : migrations_) {
        const std::string &className = migration.info->symbol->name;
        Entry *source = vektfindClass(migration.source.c_str());
        auto found = source != nullptr ? classOfEntry_.find(source) : classOfEntry_.end();
        if (found == classOfEntry_.end()) {
            reportError(migration.location, diag::migration_source_unknown,
                        {migration.method, className, migration.source});
        } else if (!holdsMethodToken(*found->second, migration.method)) {
            const Symbol *symbol = found->second->symbol;
            reportError(migration.location, diag::migration_source_lacks_method,
                        {migration.method, className, migration.source},
                        {noteAt(symbol->location, diag::note_declared_here, {symbol->name})});
        }
    }
    migrations_.clear();
}

// An initializer takes the control record of its ancestors' initializers
// through an argument; one without arguments has none, and its Begin macro
// names a "ctrl" that its body must declare.
void ClassRecords::checkInitializerArguments(ClassInfo &info, Entry *method,
                                             const ImplementationItem &item) {
    if (method->kind != kindNewMethod || method->argCount != 0) return;
    for (const Modifier &modifier : item.modifiers)
        if (modifier.name == "init")
            vekc::report(vekc::Severity::warning, modifier.location.file, modifier.location.line,
                         modifier.location.column, diag::initializer_without_arguments,
                         {method->name, info.symbol->name});
}

// The class's override of an inherited method, named by a target statement.
Entry *ClassRecords::overrideMethod(ClassInfo &info, Entry *inherited,
                                    const ImplementationItem &item) {
    Entry *override = addOverride(info.entry, inherited, item.location.line);
    info.ownMethods.push_back(override);
    if (auto [slot, isNew] = info.overrideLocations.insert(override->name); isNew)
        *slot = item.location;
    auto [claimed, isNew] = info.methods.insert(override->name);
    if (isNew) claimed->claimed = item.location;
    if (claimed->method == nullptr) claimed->method = override;
    return override;
}

// What a target statement names: a method of the class, an attribute, a
// data item, a parent, an inherited method or, for a "class" override, a
// method of the class-object class, looked for in that order. A name that
// none of them holds is reported.
ClassRecords::ModifierTarget
ClassRecords::resolveTarget(const ClassInfo &info, const ImplementationItem &item, bool overrides) {
    using Kind = ModifierTarget::Kind;
    const std::string &target = item.target;
    if (Entry *found = info.methodNamed(target)) return {Kind::ownMethod, found};
    if (!overrides) {
        if (auto found = info.attributes.find(target); found != info.attributes.end())
            return {Kind::attribute, nullptr, &found->second};
        if (auto found = info.dataByName.find(target); found != info.dataByName.end())
            return {Kind::data, info.data[found->second].entry};
        for (size_t i = 0; i < info.parentReferences.size(); ++i) {
            const ClassInfo *parent = info.parents[i];
            if (target == info.parentReferences[i].first || target == parent->symbol->name ||
                target == parent->entry->name)
                return {Kind::parent, info.parentReferences[i].second};
        }
    }
    if (Entry *inherited = inheritedMethod(info, target)) return {Kind::inheritedMethod, inherited};
    if (overrides) {
        // The class's metaclass inherits the class-object class's methods,
        // so a "class" override may name one of them.
        if (Entry *inherited = classObjectMethod(item, target))
            return {Kind::classObjectMethod, inherited};
        if (!info.parentFailed)
            reportError(item.location, diag::no_method_to_override, {info.symbol->name, target});
        return {};
    }
    if (info.failedMembers.count(target) == 0 && !info.parentFailed)
        reportError(item.location, diag::modifier_target_unknown, {target, info.symbol->name});
    return {};
}

void ClassRecords::targetModifiers(ClassInfo &info, const ImplementationItem &item) {
    bool overrides = false;
    bool valuesFit = true;
    for (const Modifier &modifier : item.modifiers) {
        overrides |= modifier.name == "override";
        valuesFit &= checkIdentifierValue(modifier);
    }
    applyModifiers(info, item, resolveTarget(info, item, overrides), overrides, valuesFit);
}

void ClassRecords::applyModifiers(ClassInfo &info, const ImplementationItem &item,
                                  const ModifierTarget &target, bool overrides, bool valuesFit) {
    using Kind = ModifierTarget::Kind;
    auto apply = [&](Entry *entry) {
        for (const Modifier &modifier : item.modifiers) {
            if (modifier.name != "override") addModifierText(entry, modifier.name, modifier.value);
        }
    };
    // "noenv": a new method of the run time's own takes no implicit
    // argument, and its overrides inherit that (they copy the implicit
    // arguments of the method they override).
    auto takesNoEnvironment = [&](Entry *method) {
        for (const Modifier &modifier : item.modifiers)
            if (modifier.name == "noenv") setImplicitArguments(method, {}, {});
    };
    switch (target.kind) {
    case Kind::none:
        break;
    case Kind::ownMethod: {
        Entry *method = target.entry;
        if (overrides) {
            reportOverrideOfOwnMethod(info, item, method);
            return;
        }
        apply(method);
        if (method->kind == kindNewMethod) takesNoEnvironment(method);
        checkInitializerArguments(info, method, item);
        break;
    }
    case Kind::attribute:
        for (Entry *entry :
             {target.attribute->getter, target.attribute->setter, target.attribute->data}) {
            if (entry) apply(entry);
        }
        for (Entry *accessor : {target.attribute->getter, target.attribute->setter})
            if (accessor) takesNoEnvironment(accessor);
        break;
    case Kind::data:
    case Kind::parent:
        apply(target.entry);
        break;
    case Kind::inheritedMethod: {
        if (!overrides) {
            inheritedMethodModifier(info, item, valuesFit);
            break;
        }
        Entry *override = overrideMethod(info, target.entry, item);
        // An override of a metaclass method belongs to the metaclass too.
        if (hasModifier(target.entry, "class")) addModifier(override, intern("class"));
        apply(override);
        break;
    }
    case Kind::classObjectMethod:
        apply(overrideMethod(info, target.entry, item));
        break;
    }
}

// "override" on a method the class introduces, or overrides already.
void ClassRecords::reportOverrideOfOwnMethod(const ClassInfo &info, const ImplementationItem &item,
                                             const Entry *method) {
    const std::string &target = item.target;
    bool twice = method->kind == kindOverrideMethod;
    const SourceLocation *earlier = nullptr;
    if (twice) {
        earlier = info.overrideLocations.findText(target);
    } else if (const ClassInfo::ClaimedName *claimed = info.methods.findText(target)) {
        earlier = &claimed->claimed;
    }
    std::vector<vekc::Note> notes;
    if (earlier != nullptr)
        notes.push_back(noteAt(
            *earlier, twice ? diag::note_first_override : diag::note_introduced_here, {target}));
    reportError(item.location, twice ? diag::overridden_twice : diag::override_of_own_method,
                {target, info.symbol->name}, std::move(notes));
}

// Modifiers of an inherited method the class does not override: a class
// modifier named after the method, "migrate=Other". The emitter takes the
// class after the marker up to the end of the value, so the migration
// comes last ("log,migrate=Other").
void ClassRecords::inheritedMethodModifier(ClassInfo &info, const ImplementationItem &item,
                                           bool valuesFit) {
    const std::string &target = item.target;
    std::string value;
    for (bool migration : {false, true}) {
        for (const Modifier &modifier : item.modifiers) {
            if ((modifier.name == "migrate") != migration) continue;
            if (!value.empty()) value += ",";
            value += modifier.name;
            if (modifier.value) value += "=" + *modifier.value;
        }
    }
    const Modifier *migrate = nullptr;
    bool named = valuesFit;
    for (const Modifier &modifier : item.modifiers) {
        if (modifier.name != "migrate") continue;
        if (migrate == nullptr) migrate = &modifier;
        if (!modifier.value || modifier.value->empty()) {
            reportError(modifier.location, diag::migration_without_class,
                        {target, info.symbol->name});
            named = false;
        }
    }
    if (migrate != nullptr && named) checkMigration(info, migrate->location, target, value);
    addModifierText(info.entry, target, value);
}

// Cells in the written order; namedData collects the data items the
// names stand for (by their own name or their attribute's), in order.
void ClassRecords::buildReleaseOrder(ClassInfo &info, const ImplementationItem &item,
                                     std::vector<size_t> &namedData) {
    Entry *cls = info.entry;
    // The data items by their own name and by their attribute's, so that
    // a long release order does not walk the data for every name.
    std::map<std::string_view, std::vector<size_t>, std::less<>> dataByNameOrAttribute;
    for (size_t i = 0; i < info.data.size(); ++i) {
        const DataInfo &data = info.data[i];
        dataByNameOrAttribute[data.name].push_back(i);
        if (!data.attribute.empty() && data.attribute != data.name)
            dataByNameOrAttribute[data.attribute].push_back(i);
    }
    // A release order mostly lists the class's methods in the order they
    // were made: the one after the method last named is tried first, by
    // its text, before the name is looked up (every method of the class is
    // its name's entry in info.methods), and a method left out is stepped
    // over.
    std::size_t next = 0;
    for (const ReleaseOrderName &name : item.releaseOrder) {
        Entry *method = nullptr;
        bool known = false;
        const char *interned = nullptr;
        if (next < info.ownMethods.size() && sameText(info.ownMethods[next]->name, name.name)) {
            method = info.ownMethods[next++];
            interned = method->name;
            known = true;
        } else {
            interned = findInterned(name.name);
            if (const ClassInfo::ClaimedName *found = info.methods.find(interned);
                found != nullptr && found->method != nullptr) {
                known = true;
                method = found->method;
                if (next + 1 < info.ownMethods.size() && info.ownMethods[next + 1] == method)
                    next += 2;
            }
        }
        // The rest of the tests only tell whether the name is known, but
        // for the data it names.
        known = known || info.reintroduced.count(name.name) > 0 ||
                info.failedMembers.count(name.name) > 0;
        // An attribute is named by itself or by one of its accessors; a
        // readonly attribute has no "_set_" accessor.
        std::string_view attribute = name.name;
        if (attribute.starts_with("_get_") || attribute.starts_with("_set_")) {
            std::string_view accessed = attribute.substr(5);
            if (auto found = info.attributes.find(accessed);
                found != info.attributes.end() &&
                (attribute.starts_with("_get_") || found->second.setter))
                attribute = accessed;
        }
        if (!dataByNameOrAttribute.empty()) {
            std::vector<size_t> named;
            auto collect = [&](std::string_view key, auto matches) {
                if (auto found = dataByNameOrAttribute.find(key);
                    found != dataByNameOrAttribute.end())
                    for (size_t i : found->second)
                        if (matches(info.data[i])) named.push_back(i);
            };
            collect(name.name, [&](const DataInfo &data) { return data.name == name.name; });
            collect(attribute, [&](const DataInfo &data) { return data.attribute == attribute; });
            std::sort(named.begin(), named.end());
            named.erase(std::unique(named.begin(), named.end()), named.end());
            known |= !named.empty();
            namedData.insert(namedData.end(), named.begin(), named.end());
        }
        known = known || info.attributes.count(name.name) > 0;
        if (!known) {
            reportError(name.location, diag::release_order_unknown_name,
                        {info.symbol->name, name.name});
            continue;
        }
        addReleaseOrderCell(cls, InternedText(interned ? interned : intern(name.name)), method);
    }
}

// The data-name chains: first the instance data that the release order
// names, in release order; second the other instance data, in
// declaration order; the third stays empty. "staticdata" items are not
// instance data.
void ClassRecords::buildDataGroups(ClassInfo &info, const std::vector<size_t> &namedData) {
    Entry *cls = info.entry;
    std::set<size_t> placed;
    for (size_t index : namedData) {
        const DataInfo &data = info.data[index];
        if (hasModifier(data.entry, "staticdata") || !placed.insert(index).second) continue;
        addDataGroupName(cls, 1, intern(data.name));
    }
    for (size_t i = 0; i < info.data.size(); ++i) {
        const DataInfo &data = info.data[i];
        if (hasModifier(data.entry, "staticdata") || placed.count(i)) continue;
        addDataGroupName(cls, 2, intern(data.name));
    }
}

void ClassRecords::finishClass(ClassInfo &info) {
    Entry *cls = info.entry;
    std::string scoped = joined(info.scope->parts, "::");
    bool needsMetaPass = false;
    // Asked of every method: by interned name, so that a method without
    // modifiers answers without reading a text.
    InternedText metaclassMark(intern("class")), procedure(intern("procedure")),
        descriptor(intern("descriptor"));
    for (Entry *method : info.ownMethods) {
        needsMetaPass |= hasModifier(method, metaclassMark);
        if (method->kind != kindNewMethod || hasModifier(method, procedure) ||
            hasModifier(method, descriptor))
            continue;
        addOwnModifier(method, descriptor, {scoped, "::", method->name});
    }
    std::vector<TypeInfo> members;
    for (const DataInfo &data : info.data) {
        needsMetaPass |= hasModifier(data.entry, "class");
        if (!hasModifier(data.entry, "staticdata") && !hasModifier(data.entry, "class"))
            members.push_back(data.type);
    }
    if (needsMetaPass) setImplicitMeta(cls, true);
    // The class's type is its instance data structure.
    TypeInfo classType;
    classType.text = classType.id = cls->name;
    classType.kind = typeStruct;
    layout(classType, members, false, nullptr);
    setClassType(cls, typeHandle(classType));
}

}  // namespace vekc::front
