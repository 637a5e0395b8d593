// The facts of a release: the places from the syntax tree, the rest from
// the records.
#include "compiler/compatibility/release_facts.h"

#include <cstring>
#include <set>
#include <string_view>

#include "compiler/services/builder.h"
#include "vekc_services.h"

namespace vekc::compat {

using namespace vekc::front::syntax;

namespace {

// An empty list gives an empty text, and `{"Shapes", "Square"}` gives "Shapes::Square". The result
// is the key under which a class's places are filed, so it must spell a name as `scopedName` does,
// or `classFacts` will not find the places.
std::string joined(const std::vector<std::string> &parts) {
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : "::") + part;
    return text;
}

// The parts end at a null pointer, and a null `parts` gives an empty text.
std::string scopedName(char **parts) {
    std::string text;
    for (char **part = parts; part != nullptr && *part != nullptr; ++part)
        text += (text.empty() ? "" : "::") + std::string(*part);
    return text;
}

// Walks the syntax tree and copies out the place of each thing a report may point at. It keeps
// references to the places it fills and to the namer, so both must outlive it.
class PlaceCollector {
public:
    PlaceCollector(SyntaxPlaces &places, const FileNamer &fileName)
        : places_(places), fileName_(fileName) {}

    // Goes down through modules and files each interface under its scoped name. `scope` is one
    // stack shared by the whole recursion: each push has its pop, so the caller gets it back as it
    // was.
    void declarations(const List<DeclarationPtr> &declarations, std::vector<std::string> &scope) {
        for (const DeclarationPtr &declaration : declarations) {
            if (!declaration) continue;
            if (declaration->kind == Declaration::Kind::module) {
                scope.push_back(declaration->name);
                // `this->` is needed because the parameter of the same name hides the method.
                this->declarations(declaration->body, scope);
                scope.pop_back();
            } else if (declaration->kind == Declaration::Kind::interface) {
                scope.push_back(declaration->name);
                interface(*declaration, places_.classes[joined(scope)]);
                scope.pop_back();
            }
        }
    }

private:
    SyntaxPlaces &places_;
    const FileNamer &fileName_;

    Place place(const front::SourceLocation &location) const {
        return {fileName_(location.file), location.line, location.column};
    }

    void interface(const Declaration &declaration, SyntaxPlaces::OfClass &of) {
        of.place = place(declaration.location);
        of.inMainFile = declaration.location.inMainFile;
        // A class without parents takes its own place here, so that a report about its parents
        // still has somewhere to point. With several parents, the first one's place stands for the
        // list.
        of.parents =
            declaration.parents.empty() ? of.place : place(declaration.parents.front().location);
        for (const DeclarationPtr &member : declaration.body) {
            if (!member) continue;
            switch (member->kind) {
            case Declaration::Kind::operation: {
                of.members[member->name] = place(member->location);
                // Kept in declaration order, since `methods` matches these places to the record's
                // arguments by position alone.
                std::vector<Place> &parameters = of.parameters[member->name];
                for (const Parameter &parameter : member->parameters)
                    parameters.push_back(place(parameter.declarator.location));
                break;
            }
            case Declaration::Kind::attribute:
                for (const Declarator &declarator : member->declarators) {
                    Place at = place(declarator.location);
                    of.members[declarator.name] = at;
                    // The records hold an attribute's accessors as methods, so the accessor names
                    // lead to the attribute's place too: `side` is filed as "side", "_get_side"
                    // and "_set_side". The last is filed for a readonly attribute as well.
                    of.members["_get_" + declarator.name] = at;
                    of.members["_set_" + declarator.name] = at;
                    // The keys of this map also serve as the set of the class's attribute names,
                    // by which `methods` tells an accessor from an ordinary method.
                    of.attributeReadonly[declarator.name] = member->readonly;
                }
                break;
            case Declaration::Kind::implementation:
                implementation(*member, of);
                break;
            default:
                break;
            }
        }
    }

    void implementation(const Declaration &implementation, SyntaxPlaces::OfClass &of) {
        for (const ImplementationItem &item : implementation.implementation) {
            switch (item.kind) {
            case ImplementationItem::Kind::releaseOrder:
                of.releaseOrder = place(item.location);
                // `emplace` keeps the place where a repeated name was first written.
                for (const ReleaseOrderName &name : item.releaseOrder)
                    of.releaseOrderNames.emplace(name.name, place(name.location));
                break;
            case ImplementationItem::Kind::classModifier:
                of.classModifiers[item.modifier.name] = place(item.modifier.location);
                break;
            case ImplementationItem::Kind::data:
                // `emplace` here and plain assignment in `interface` together let an operation or
                // attribute win over a data item of the same name, whichever is written first.
                for (const Declarator &declarator : item.declarators)
                    of.members.emplace(declarator.name, place(declarator.location));
                break;
            default:
                break;
            }
        }
    }
};

// Both `methods` and `slots` filter by this test, so an override gives neither method facts nor a
// slot of its own.
bool isNewMethod(const Entry *method) {
    return method->kind == kindNewMethod && method->overriddenMethod == nullptr;
}

// A release order ends at a null pointer or at a cell with neither name nor entry. Inside a loop
// guarded by this test, at least one of the two is therefore set, and `slots` relies on that when
// it takes the entry's name.
bool isEndCell(const OrderCell *cell) {
    return cell == nullptr || (cell->name == nullptr && cell->entry == nullptr);
}

TypeFacts typeFacts(const Entry *entry) {
    const void *type = typeOfEntry(entry);
    return {typeText(type), typeShape(type)};
}

// The kinds a method can be made: the call through the class's method
// table (static), a general-table row (nonstatic), a direct call
// (procedure), each also of the metaclass (class).
std::string methodKind(const Entry *method) {
    // "class " carries its own trailing space and "static" is added only when no other kind was
    // found. No modifiers give "static", "class" alone gives "class static", and "procedure" with
    // "nonstatic" gives "procedure nonstatic".
    std::string kind = hasModifier(method, "class") ? "class " : "";
    if (hasModifier(method, "procedure")) kind += "procedure";
    if (hasModifier(method, "nonstatic") || hasModifier(method, "nonstaticaccessors"))
        kind += kind.empty() || kind == "class " ? "nonstatic" : " nonstatic";
    if (kind.empty() || kind == "class ") kind += "static";
    return kind;
}

// The modifiers are tried in a fixed order, so the same set gives the same text however the source
// orders them: `oneway, noself` becomes "noself,oneway".
std::string callStyle(const Entry *method) {
    std::string style;
    for (const char *modifier : {"noself", "namelookup", "oneway"})
        if (hasModifier(method, modifier))
            style += (style.empty() ? "" : ",") + std::string(modifier);
    return style;
}

// The class modifiers a rule reads.
constexpr const char *comparedModifiers[] = {"majorversion",   "minorversion",   "metaclass",
                                             "functionprefix", "externalprefix", "classprefix"};

// Joins the class records with the places collected from the same compilation. Both references
// must stay valid while it is in use.
class FactCollector {
public:
    FactCollector(const SyntaxPlaces &places, const FileNamer &fileName)
        : places_(places), fileName_(fileName) {}

    // The basic places are filled first because the later steps fall back on them: `memberPlace`
    // reads `facts.place`, and `slots` reads `facts.releaseOrderPlace`.
    ClassFacts classFacts(Entry *cls) {
        ClassFacts facts;
        facts.name = scopedName(cls->qualifiedName);
        const char *file = static_cast<const char *>(cls->fileOrType);
        auto found = places_.classes.find(facts.name);
        // Stands in for a class that has records but no places from the tree. Its maps are empty,
        // so each lookup misses and takes its fallback, and `inMainFile` stays false. It is static
        // so that the reference below has a lasting object to bind to.
        static const SyntaxPlaces::OfClass nowhere;
        const SyntaxPlaces::OfClass &of = found != places_.classes.end() ? found->second : nowhere;
        // Without a place from the tree, the record's file is still named, with line and column 0.
        facts.place =
            found != places_.classes.end() ? of.place : Place{fileName_(file ? file : ""), 0, 0};
        facts.inMainFile = of.inMainFile;
        facts.parentsPlace = found != places_.classes.end() ? of.parents : facts.place;
        facts.releaseOrderPlace = of.releaseOrder.value_or(facts.place);
        for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next)
            facts.parents.push_back(scopedName(cell->entry->qualifiedName));
        if (cls->metaclass != nullptr) facts.metaclass = scopedName(cls->metaclass->qualifiedName);
        for (const char *name : comparedModifiers) {
            const char *value = vektgetatt(cls, name);
            if (value == nullptr) continue;
            auto at = of.classModifiers.find(name);
            // An absent modifier was skipped above and has no entry, while one given without a
            // value has an entry with an empty text, so the two remain distinct. The one-byte
            // marker is how the record shows a missing value.
            facts.modifiers[name] = {std::strcmp(value, "\x01") == 0 ? "" : value,
                                     at != of.classModifiers.end() ? at->second : facts.place};
        }
        // `methods` must come before `attributes`, which takes an attribute's type from its
        // getter's facts.
        methods(cls, of, facts);
        attributes(of, facts);
        slots(cls, of, facts);
        data(cls, of, facts);
        return facts;
    }

private:
    const SyntaxPlaces &places_;
    const FileNamer &fileName_;

    // The place from the tree when there is one, else the given line in the class's file with
    // column 0. Callers that have no line pass 0.
    Place memberPlace(const SyntaxPlaces::OfClass &of, const ClassFacts &facts,
                      const std::string &name, int line) const {
        if (auto found = of.members.find(name); found != of.members.end()) return found->second;
        return {facts.place.file, line, 0};
    }

    void methods(Entry *cls, const SyntaxPlaces::OfClass &of, ClassFacts &facts) {
        for (Entry *method = cls->methodList; method != nullptr; method = method->next) {
            if (!isNewMethod(method)) continue;
            MethodFacts &m = facts.methods[method->name];
            m.name = method->name;
            m.kind = methodKind(method);
            m.callStyle = callStyle(method);
            m.returnType = typeFacts(method);
            m.implicitArguments = vektimplicitArgs(method);
            m.place = memberPlace(of, facts, m.name, method->line);
            // "_get_side" belongs to attribute "side" only if the class declares that attribute.
            // An operation that merely has such a name keeps `attribute` empty.
            for (std::string_view prefix : {"_get_", "_set_"})
                if (m.name.starts_with(prefix) &&
                    of.attributeReadonly.count(m.name.substr(prefix.size())) != 0)
                    m.attribute = m.name.substr(prefix.size());
            auto parameters = of.parameters.find(m.name);
            size_t index = 0;
            for (Entry *argument = method->argList; argument != nullptr;
                 argument = argument->next, ++index) {
                ArgumentFacts &a = m.arguments.emplace_back();
                a.name = argument->name;
                a.mode = argument->argMode;
                a.type = typeFacts(argument);
                // Only operations have parameter places. A setter's argument has none and takes
                // the method's place, which is that of the attribute.
                bool placed =
                    parameters != of.parameters.end() && index < parameters->second.size();
                a.place = placed ? parameters->second[index] : m.place;
            }
        }
    }

    void attributes(const SyntaxPlaces::OfClass &of, ClassFacts &facts) {
        for (const auto &[name, readonly] : of.attributeReadonly) {
            AttributeFacts &a = facts.attributes[name];
            a.name = name;
            a.readonly = readonly;
            // The getter is missing from the new methods when, for example, the class re-declares
            // an inherited one. The type then stays empty.
            if (auto getter = facts.methods.find("_get_" + name); getter != facts.methods.end())
                a.type = getter->second.returnType;
            a.place = memberPlace(of, facts, name, 0);
        }
    }

    // Works in two steps: the names of the release order as written, then the new and reintroduced
    // methods it leaves out. With an order of `area` and methods `resize` and `area`, the slots
    // are `area`, `resize`. Names of the metaclass pass go to `slots[1]`, the others to
    // `slots[0]`.
    void slots(Entry *cls, const SyntaxPlaces::OfClass &of, ClassFacts &facts) {
        EntryList reintroduced = vektGetReintroducedMethods(cls);
        auto reintroducedNamed = [&](const char *name) -> Entry * {
            for (uint32_t i = 0; i < reintroduced.count; ++i)
                if (reintroduced.items[i] != nullptr &&
                    std::strcmp(reintroduced.items[i]->name, name) == 0)
                    return reintroduced.items[i];
            return nullptr;
        };
        auto dataNamed = [&](const char *name) -> Entry * {
            for (Entry *data = cls->dataList; data != nullptr; data = data->next)
                if (std::strcmp(data->name, name) == 0) return data;
            return nullptr;
        };
        std::set<std::string, std::less<>> listed;
        for (const OrderCell *cell = cls->releaseOrder; !isEndCell(cell); cell = cell->next) {
            const char *name = cell->name != nullptr ? cell->name : cell->entry->name;
            // The entry is needed only to choose the pass. A cell for a reintroduced method or a
            // data item may carry just a name, so the name is looked up among those; if nothing
            // matches, the slot goes to pass 0.
            Entry *named = cell->entry != nullptr ? cell->entry : reintroducedNamed(name);
            if (named == nullptr) named = dataNamed(name);
            int pass = named != nullptr && hasModifier(named, "class") ? 1 : 0;
            auto at = of.releaseOrderNames.find(name);
            facts.slots[pass].push_back(
                {name, at != of.releaseOrderNames.end() ? at->second : facts.releaseOrderPlace});
            listed.insert(name);
        }
        // Marking the name as listed gives a method found in both the method list and the
        // reintroduced list a single slot.
        auto unlisted = [&](Entry *method) {
            if (method == nullptr || !isNewMethod(method) || listed.count(method->name) != 0)
                return;
            listed.insert(method->name);
            facts.slots[hasModifier(method, "class") ? 1 : 0].push_back(
                {method->name, memberPlace(of, facts, method->name, method->line)});
        };
        for (Entry *method = cls->methodList; method != nullptr; method = method->next)
            unlisted(method);
        for (uint32_t i = 0; i < reintroduced.count; ++i) unlisted(reintroduced.items[i]);
        // Frees the entries first and then the array that holds them. This must follow the last
        // use of `reintroduced`, including through the lambdas; the slots hold copies of the names
        // and are not affected.
        for (uint32_t i = 0; i < reintroduced.count; ++i) vektsmfree(reintroduced.items[i], 0);
        if (reintroduced.count != 0) vektsmfree(reintroduced.items, 0);
    }

    // Instance data in the order it is laid out: the data-name chains of
    // the release order when there are any, else the declaration order.
    void data(Entry *cls, const SyntaxPlaces::OfClass &of, ClassFacts &facts) {
        // Only pointers to the records are gathered here, so that both sources of the order share
        // the loop that copies the facts.
        std::vector<Entry *> ordered;
        const OrderCell *first = cls->releaseOrder;
        // The chains hang from the first cell of the release order, so only that cell is asked.
        // One chain that is not empty is enough to use them.
        if (first != nullptr &&
            (first->firstDataGroup || first->secondDataGroup || first->thirdDataGroup)) {
            for (const OrderCell *chain :
                 {first->firstDataGroup, first->secondDataGroup, first->thirdDataGroup})
                for (const OrderCell *cell = chain; cell != nullptr; cell = cell->next)
                    if (cell->entry != nullptr) ordered.push_back(cell->entry);
        } else {
            // Static data has no place in an instance. `buildDataGroups` leaves it out of the
            // chains, so it needs filtering only on this path.
            for (Entry *data = cls->dataList; data != nullptr; data = data->next)
                if (!hasModifier(data, "staticdata")) ordered.push_back(data);
        }
        for (Entry *data : ordered) {
            DataFacts &d = facts.data.emplace_back();
            d.name = data->name;
            d.type = typeFacts(data);
            d.visible = vektgetAtt(data->modifierList, "public", 0) != nullptr;
            // The data behind an attribute shares its name, so it is placed at the attribute.
            d.place = memberPlace(of, facts, d.name, 0);
        }
    }
};

}  // namespace

// Returns null for an unknown name. The pointer leads into `classes`, so it is lost when that
// vector grows or the release is destroyed.
const ClassFacts *ReleaseFacts::find(const std::string &name) const {
    auto found = classIndex.find(name);
    return found != classIndex.end() ? &classes[found->second] : nullptr;
}

// The tree must still exist during this call, but the result keeps only copies and can be used
// after the tree is gone.
SyntaxPlaces collectPlaces(const TranslationUnit &unit, const FileNamer &fileName) {
    SyntaxPlaces places;
    std::vector<std::string> scope;
    PlaceCollector(places, fileName).declarations(unit.declarations, scope);
    return places;
}

// The records must be complete, and `places` must come from the same compilation, since the two
// are matched by scoped name.
ReleaseFacts collectFacts(const std::string &mainFile, const SyntaxPlaces &places,
                          const FileNamer &fileName) {
    ReleaseFacts release;
    release.mainFile = mainFile;
    FactCollector collector(places, fileName);
    for (Entry *cls : compilationClasses()) {
        release.classes.push_back(collector.classFacts(cls));
        // The index holds positions, not pointers, so it stays right while `classes` grows and
        // when the release is copied. If a name came twice, the first class would keep it.
        release.classIndex.emplace(release.classes.back().name, release.classes.size() - 1);
    }
    return release;
}

}  // namespace vekc::compat
