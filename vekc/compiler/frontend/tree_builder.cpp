// The tree builder: scopes and name resolution, type codes of a 32-bit
// target, and the class records with their methods, data, modifiers and
// release order.
#include "tree_builder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "builder.h"
#include "parser.h"
#include "session.h"

namespace vekc::front {

using namespace syntax;

namespace {

std::string where(const Location &location) {
    return std::string(location.file) + ":" + std::to_string(location.line) + ":" +
           std::to_string(location.column);
}

std::string joined(const std::vector<std::string> &parts, const char *separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

// A type as declarations use it.
struct TypeInfo {
    std::string text;   // C text as a type: "long", "Foo*", "_IDL_SEQUENCE_long"
    std::string id;     // the part of a sequence's name: "long", "unsigned_long", "Foo"
    bool object = false;       // an object reference: "Foo *name"
    bool inByPointer = false;  // struct, union, sequence: an "in" parameter is a pointer
    bool isVoid = false;
    int kind = typeLong;
    int size = 4;
    int alignment = 4;
};

struct ClassInfo;
struct Scope;

struct Symbol {
    enum class Kind {
        module,
        interface,
        forwardInterface,
        typeDefinition,  // typedef, struct, union, enum
        exception,
        constant,
        enumerator,
    };
    Kind kind = Kind::module;
    std::string name;
    Location location;
    TypeInfo type;                   // types and interfaces
    std::optional<long long> value;  // integer constants and enumerators
    Scope *scope = nullptr;          // module and interface
    ClassInfo *cls = nullptr;        // interface
};

struct Scope {
    Scope *parent = nullptr;
    std::vector<std::string> parts;  // IDL scope parts, outermost first
    std::map<std::string, Symbol *, std::less<>> names;
    ClassInfo *cls = nullptr;        // the interface whose scope this is
};

struct AttributeInfo {
    Location location;
    Entry *getter = nullptr;
    Entry *setter = nullptr;
    Entry *data = nullptr;
};

struct DataInfo {
    std::string name;
    std::string attribute;  // the attribute that made it, or empty
    Entry *entry = nullptr;
    TypeInfo type;
    Location location;
};

struct ClassInfo {
    Entry *entry = nullptr;
    Symbol *symbol = nullptr;
    Scope *scope = nullptr;
    std::vector<ClassInfo *> parents;
    std::vector<std::pair<std::string, Entry *>> parentReferences;  // written name
    std::vector<Entry *> ownMethods;  // methodList order, then reintroduced ones
    std::map<std::string, Entry *, std::less<>> methodsByName;
    std::map<std::string, Location, std::less<>> methodLocations;
    std::set<std::string, std::less<>> reintroduced;  // names
    std::set<std::string, std::less<>> overrideTargets;  // names given "override"
    std::vector<Entry *> inherited;   // every ancestor method, each once
    std::map<std::string, AttributeInfo, std::less<>> attributes;
    std::vector<DataInfo> data;
    std::map<std::string, size_t, std::less<>> dataByName;
    bool hasImplementation = false;
};

class TreeBuilder {
public:
    explicit TreeBuilder(const BuildOptions &options) : options_(options) {
        global_.parts = {};
    }

    BuildResult build(const TranslationUnit &unit) {
        buildDeclarations(unit.declarations, &global_, nullptr, 0);
        if (auto found = global_.names.find(classObjectClassName);
            found != global_.names.end() && found->second->kind == Symbol::Kind::interface) {
            setClassObjectClass(found->second->cls->entry);
        } else {
            Location nowhere;
            nowhere.file = lastFile_;
            reportError(nowhere, 166, {classObjectClassName});
        }
        return std::move(result_);
    }

private:
    const BuildOptions &options_;
    BuildResult result_;
    Scope global_;
    std::deque<Symbol> symbols_;
    std::deque<Scope> scopes_;
    std::deque<ClassInfo> classes_;
    std::map<std::pair<std::string, bool>, Entry *> moduleEntries_;
    std::map<const Entry *, std::set<std::string>> modifierNames_;
    const char *lastFile_ = "";

    // ---- Scopes and names ------------------------------------------------------

    static std::string cName(const Scope *scope, const std::string &name) {
        std::vector<std::string> parts = scope->parts;
        parts.push_back(name);
        return joined(parts, "_");
    }

    // A name declared in the scope itself or, for an interface, in one of
    // its ancestors (each ancestor searched once, parents in order).
    Symbol *lookupIn(const Scope *scope, std::string_view name) {
        if (auto found = scope->names.find(name); found != scope->names.end()) return found->second;
        if (!scope->cls) return nullptr;
        std::set<const ClassInfo *> visited;
        std::vector<const ClassInfo *> pending(scope->cls->parents.rbegin(), scope->cls->parents.rend());
        while (!pending.empty()) {
            const ClassInfo *ancestor = pending.back();
            pending.pop_back();
            if (!visited.insert(ancestor).second) continue;
            if (auto found = ancestor->scope->names.find(name); found != ancestor->scope->names.end())
                return found->second;
            for (auto parent = ancestor->parents.rbegin(); parent != ancestor->parents.rend(); ++parent)
                pending.push_back(*parent);
        }
        return nullptr;
    }

    // Resolves a name from a scope outwards; reports an undefined name.
    Symbol *resolve(const ScopedName &name, Scope *from) {
        Symbol *symbol = lookupQuietly(name, from);
        if (!symbol) reportError(name.location, 150, {name.text()});
        return symbol;
    }

    Symbol *lookupQuietly(const ScopedName &name, Scope *from) {
        Symbol *symbol = nullptr;
        if (name.fromRoot) {
            symbol = lookupIn(&global_, name.parts[0]);
        } else {
            for (Scope *scope = from; scope && !symbol; scope = scope->parent) {
                symbol = lookupIn(scope, name.parts[0]);
            }
        }
        for (size_t i = 1; symbol && i < name.parts.size(); ++i) {
            symbol = symbol->scope ? lookupIn(symbol->scope, name.parts[i]) : nullptr;
        }
        return symbol;
    }

    // Declares a name in a scope; false (reported) when it is taken.
    bool declare(Scope *scope, Symbol *symbol) {
        auto [position, added] = scope->names.emplace(symbol->name, symbol);
        if (!added) {
            reportError(symbol->location, 151,
                        {symbol->name, where(position->second->location)});
            return false;
        }
        return true;
    }

    Symbol *newSymbol(Symbol::Kind kind, const std::string &name, const Location &location) {
        Symbol &symbol = symbols_.emplace_back();
        symbol.kind = kind;
        symbol.name = name;
        symbol.location = location;
        return &symbol;
    }

    Scope *newScope(Scope *parent, const std::string &name) {
        Scope &scope = scopes_.emplace_back();
        scope.parent = parent;
        scope.parts = parent->parts;
        scope.parts.push_back(name);
        return &scope;
    }

    // ---- Constants ------------------------------------------------------------------

    std::optional<long long> evaluate(const Expression &expression, Scope *scope) {
        using Kind = Expression::Kind;
        switch (expression.kind) {
            case Kind::integer: {
                errno = 0;
                char *end = nullptr;
                unsigned long long value = std::strtoull(expression.text.c_str(), &end, 0);
                if (errno || value > static_cast<unsigned long long>(LLONG_MAX)) {
                    reportError(expression.location, 161,
                                {"the number " + expression.text + " is too large"});
                    return std::nullopt;
                }
                return static_cast<long long>(value);
            }
            case Kind::boolean: return expression.text == "TRUE" ? 1 : 0;
            case Kind::character:
                return expression.text.empty() ? 0
                                               : static_cast<unsigned char>(expression.text[0]);
            case Kind::name: {
                Symbol *symbol = resolve(expression.name, scope);
                if (!symbol) return std::nullopt;
                if (!symbol->value) {
                    reportError(expression.location, 164, {expression.name.text()});
                    return std::nullopt;
                }
                return symbol->value;
            }
            case Kind::unary: {
                auto operand = evaluate(*expression.left, scope);
                if (!operand) return std::nullopt;
                if (expression.text == "-") {
                    if (*operand == LLONG_MIN) return overflow(expression);
                    return -*operand;
                }
                if (expression.text == "~") return ~*operand;
                return operand;
            }
            case Kind::binary: {
                auto left = evaluate(*expression.left, scope);
                auto right = evaluate(*expression.right, scope);
                if (!left || !right) return std::nullopt;
                long long a = *left, b = *right, value = 0;
                const std::string &op = expression.text;
                if (op == "+") {
                    if (__builtin_add_overflow(a, b, &value)) return overflow(expression);
                } else if (op == "-") {
                    if (__builtin_sub_overflow(a, b, &value)) return overflow(expression);
                } else if (op == "*") {
                    if (__builtin_mul_overflow(a, b, &value)) return overflow(expression);
                } else if (op == "/" || op == "%") {
                    if (b == 0) {
                        reportError(expression.location, 161, {"division by zero"});
                        return std::nullopt;
                    }
                    if (a == LLONG_MIN && b == -1) return overflow(expression);
                    value = op == "/" ? a / b : a % b;
                } else if (op == "<<" || op == ">>") {
                    if (b < 0 || b > 63) {
                        reportError(expression.location, 161, {"shift out of range"});
                        return std::nullopt;
                    }
                    value = op == "<<" ? static_cast<long long>(static_cast<unsigned long long>(a) << b)
                                       : a >> b;
                } else if (op == "&") {
                    value = a & b;
                } else if (op == "|") {
                    value = a | b;
                } else {
                    value = a ^ b;
                }
                return value;
            }
            default:
                reportError(expression.location, 161, {"an integer is needed here"});
                return std::nullopt;
        }
    }

    std::optional<long long> overflow(const Expression &expression) {
        reportError(expression.location, 161, {"the value overflows"});
        return std::nullopt;
    }

    // ---- Types ------------------------------------------------------------------------

    static TypeInfo basicType(const std::string &name) {
        struct Row {
            const char *name;
            int kind, size, alignment;
        };
        // Sizes and alignments of a 32-bit target (8-byte types align to 4).
        static const Row rows[] = {
            {"short", typeShort, 2, 2},
            {"long", typeLong, 4, 4},
            {"long long", typeLongLong, 8, 4},
            {"unsigned short", typeUnsignedShort, 2, 2},
            {"unsigned long", typeUnsignedLong, 4, 4},
            {"unsigned long long", typeUnsignedLongLong, 8, 4},
            {"float", typeFloat, 4, 4},
            {"double", typeDouble, 8, 4},
            {"char", typeChar, 1, 1},
            {"boolean", typeBoolean, 1, 1},
            {"octet", typeOctet, 1, 1},
            {"any", typeAny, 8, 4},
            {"void", typeVoid, 0, 1},
        };
        TypeInfo type;
        for (const Row &row : rows) {
            if (name == row.name) {
                type.text = name;
                type.kind = row.kind;
                type.size = row.size;
                type.alignment = row.alignment;
                type.isVoid = row.kind == typeVoid;
            }
        }
        type.id = type.text;
        for (char &c : type.id) {
            if (c == ' ') c = '_';
        }
        return type;
    }

    std::optional<TypeInfo> resolveType(const TypeSpec &typeSpec, Scope *scope) {
        switch (typeSpec.kind) {
            case TypeSpec::Kind::basic: return basicType(typeSpec.basicName);
            case TypeSpec::Kind::string: {
                if (typeSpec.bound && !positiveBound(*typeSpec.bound, scope, "string")) return std::nullopt;
                TypeInfo type;
                type.text = type.id = "string";
                type.kind = typeString;
                return type;
            }
            case TypeSpec::Kind::sequence: {
                auto element = resolveType(*typeSpec.element, scope);
                if (!element) return std::nullopt;
                if (typeSpec.bound && !positiveBound(*typeSpec.bound, scope, "sequence")) return std::nullopt;
                TypeInfo type;
                type.text = type.id = "_IDL_SEQUENCE_" + element->id;
                type.kind = typeSequence;
                type.size = 12;  // maximum, length, buffer
                type.inByPointer = true;
                return type;
            }
            case TypeSpec::Kind::named: {
                Symbol *symbol = resolve(typeSpec.name, scope);
                if (!symbol) return std::nullopt;
                if (symbol->kind != Symbol::Kind::interface &&
                    symbol->kind != Symbol::Kind::forwardInterface &&
                    symbol->kind != Symbol::Kind::typeDefinition) {
                    reportError(typeSpec.name.location, 153, {typeSpec.name.text()});
                    return std::nullopt;
                }
                return symbol->type;
            }
        }
        return std::nullopt;
    }

    std::optional<long long> positiveBound(const Expression &bound, Scope *scope,
                                           const std::string &what) {
        auto value = evaluate(bound, scope);
        if (!value) return std::nullopt;
        if (*value <= 0) {
            reportError(bound.location, 160, {what});
            return std::nullopt;
        }
        return value;
    }

    // The type of a declarator: the type itself, or an array of it.
    std::optional<TypeInfo> declaredType(const TypeInfo &type, const Declarator &declarator,
                                         Scope *scope, std::string *bounds) {
        TypeInfo result = type;
        if (declarator.arrayBounds.empty()) return result;
        long long size = type.size;
        for (const ExpressionPtr &bound : declarator.arrayBounds) {
            auto value = positiveBound(*bound, scope, declarator.name);
            if (!value) return std::nullopt;
            if (__builtin_mul_overflow(size, *value, &size) || size > INT_MAX) {
                reportError(bound->location, 161, {"array \"" + declarator.name + "\" is too large"});
                return std::nullopt;
            }
            *bounds += "[" + std::to_string(*value) + "]";
        }
        result.text = type.text + *bounds;
        result.kind = typeArray;
        result.size = static_cast<int>(size);
        result.inByPointer = false;
        result.object = false;
        return result;
    }

    static void *typeHandle(const TypeInfo &type) {
        if (type.isVoid) return voidType();
        TypeDescription description;
        description.text = intern(type.text);
        description.kind = type.kind;
        description.size = type.size;
        description.alignment = type.alignment;
        return makeType(description);
    }

    // "long count", "Foo *peer", "char name[32]".
    static std::string plainDeclaration(const TypeInfo &type, const std::string &name,
                                        const std::string &bounds) {
        if (type.object) return type.id + " *" + name + bounds;
        return type.text + " " + name + bounds;
    }

    // A parameter: in: by value (struct, union and sequence by pointer);
    // out and inout: by pointer; arrays keep their bounds in every mode.
    static std::string parameterDeclaration(const TypeInfo &type, const std::string &name,
                                            const std::string &bounds, ParameterMode mode) {
        if (!bounds.empty()) return plainDeclaration(type, name, bounds);
        if (mode == ParameterMode::in) {
            if (type.inByPointer) return type.text + " *" + name;
            return plainDeclaration(type, name, bounds);
        }
        if (type.object) return type.id + " **" + name;
        return type.text + " *" + name;
    }

    // Size and alignment of a struct (members in order) or union.
    static void layout(TypeInfo &type, const std::vector<TypeInfo> &members, bool isUnion,
                       const TypeInfo *discriminator) {
        long long offset = 0, largest = 0;
        int alignment = 1;
        for (const TypeInfo &member : members) {
            alignment = std::max(alignment, member.alignment);
            if (isUnion) {
                largest = std::max<long long>(largest, member.size);
            } else {
                offset = (offset + member.alignment - 1) / member.alignment * member.alignment;
                offset += member.size;
            }
        }
        if (isUnion) {
            int discriminatorAlignment = discriminator ? discriminator->alignment : 1;
            alignment = std::max(alignment, discriminatorAlignment);
            long long start = discriminator ? discriminator->size : 0;
            int memberAlignment = 1;
            for (const TypeInfo &member : members) memberAlignment = std::max(memberAlignment, member.alignment);
            start = (start + memberAlignment - 1) / memberAlignment * memberAlignment;
            offset = start + largest;
        }
        offset = (offset + alignment - 1) / alignment * alignment;
        type.size = static_cast<int>(std::min<long long>(offset, INT_MAX));
        type.alignment = alignment;
    }

    // ---- Declarations --------------------------------------------------------------

    void buildDeclarations(const std::vector<DeclarationPtr> &declarations, Scope *scope,
                           Entry *module, int depth) {
        for (const DeclarationPtr &declaration : declarations) {
            if (tooManyErrors()) return;
            buildDeclaration(*declaration, scope, module, depth);
        }
    }

    void buildDeclaration(const Declaration &declaration, Scope *scope, Entry *module, int depth) {
        lastFile_ = declaration.location.file;
        using Kind = Declaration::Kind;
        switch (declaration.kind) {
            case Kind::module: buildModule(declaration, scope, module, depth); break;
            case Kind::forwardInterface: {
                auto found = scope->names.find(declaration.name);
                if (found != scope->names.end() &&
                    (found->second->kind == Symbol::Kind::interface ||
                     found->second->kind == Symbol::Kind::forwardInterface))
                    break;
                Symbol *symbol =
                    newSymbol(Symbol::Kind::forwardInterface, declaration.name, declaration.location);
                symbol->type = objectType(scope, declaration.name);
                declare(scope, symbol);
                break;
            }
            case Kind::interface: buildInterface(declaration, scope, module, depth); break;
            case Kind::typedefDecl: {
                auto type = resolveType(*declaration.type, scope);
                for (const Declarator &declarator : declaration.declarators) {
                    if (!type) break;
                    std::string bounds;
                    auto declared = declaredType(*type, declarator, scope, &bounds);
                    if (!declared) continue;
                    Symbol *symbol = newSymbol(Symbol::Kind::typeDefinition, declarator.name,
                                               declarator.location);
                    // A typedef keeps the kind, size and alignment of its type.
                    symbol->type = *declared;
                    symbol->type.text = symbol->type.id = cName(scope, declarator.name);
                    symbol->type.object = false;
                    declare(scope, symbol);
                }
                break;
            }
            case Kind::structDecl:
            case Kind::exceptionDecl:
            case Kind::unionDecl: buildAggregate(declaration, scope); break;
            case Kind::enumDecl: {
                Symbol *symbol =
                    newSymbol(Symbol::Kind::typeDefinition, declaration.name, declaration.location);
                symbol->type.text = symbol->type.id = cName(scope, declaration.name);
                symbol->type.kind = typeEnum;
                declare(scope, symbol);
                for (size_t i = 0; i < declaration.enumerators.size(); ++i) {
                    Symbol *enumerator =
                        newSymbol(Symbol::Kind::enumerator, declaration.enumerators[i],
                                  declaration.enumeratorLocations[i]);
                    enumerator->value = static_cast<long long>(i);
                    declare(scope, enumerator);
                }
                break;
            }
            case Kind::constDecl: {
                auto type = resolveType(*declaration.type, scope);
                Symbol *symbol =
                    newSymbol(Symbol::Kind::constant, declaration.name, declaration.location);
                if (type && isIntegral(type->kind)) {
                    symbol->value = evaluate(*declaration.value, scope);
                } else if (type) {
                    checkNames(*declaration.value, scope);
                }
                declare(scope, symbol);
                break;
            }
            case Kind::operation:
            case Kind::attribute:
            case Kind::implementation: break;  // only in interfaces (buildInterface)
        }
    }

    static bool isIntegral(int kind) {
        return kind == typeShort || kind == typeLong || kind == typeLongLong ||
               kind == typeUnsignedShort || kind == typeUnsignedLong ||
               kind == typeUnsignedLongLong || kind == typeChar || kind == typeOctet ||
               kind == typeBoolean || kind == typeEnum;
    }

    // The names in a non-integer constant must still be defined.
    void checkNames(const Expression &expression, Scope *scope) {
        if (expression.kind == Expression::Kind::name) resolve(expression.name, scope);
        if (expression.left) checkNames(*expression.left, scope);
        if (expression.right) checkNames(*expression.right, scope);
    }

    TypeInfo objectType(Scope *scope, const std::string &name) {
        TypeInfo type;
        type.id = cName(scope, name);
        type.text = type.id + "*";
        type.object = true;
        type.kind = typeObject;
        return type;
    }

    void buildModule(const Declaration &declaration, Scope *scope, Entry *module, int depth) {
        Symbol *symbol = nullptr;
        if (auto found = scope->names.find(declaration.name); found != scope->names.end()) {
            if (found->second->kind != Symbol::Kind::module) {
                reportError(declaration.location, 151,
                            {declaration.name, where(found->second->location)});
                return;
            }
            symbol = found->second;  // a module may be reopened
        } else {
            symbol = newSymbol(Symbol::Kind::module, declaration.name, declaration.location);
            symbol->scope = newScope(scope, declaration.name);
            declare(scope, symbol);
        }
        // One module entry per module and file kind: the main file's entry
        // holds only the main file's classes.
        std::string scoped = joined(symbol->scope->parts, "::");
        auto key = std::make_pair(scoped, declaration.location.inMainFile);
        Entry *&entry = moduleEntries_[key];
        if (!entry) {
            entry = makeModule(intern(joined(symbol->scope->parts, "_")));
            if (module) {
                addModuleMember(module, entry);
            } else if (declaration.location.inMainFile) {
                result_.mainEntries.push_back(entry);
            }
        }
        buildDeclarations(declaration.body, symbol->scope, entry, depth + 1);
    }

    void buildAggregate(const Declaration &declaration, Scope *scope) {
        bool isUnion = declaration.kind == Declaration::Kind::unionDecl;
        Symbol *symbol = newSymbol(declaration.kind == Declaration::Kind::exceptionDecl
                                       ? Symbol::Kind::exception
                                       : Symbol::Kind::typeDefinition,
                                   declaration.name, declaration.location);
        symbol->type.text = symbol->type.id = cName(scope, declaration.name);
        symbol->type.kind = isUnion ? typeUnion : typeStruct;
        symbol->type.inByPointer = true;
        std::optional<TypeInfo> discriminator;
        if (isUnion) {
            discriminator = resolveType(*declaration.type, scope);
            // Case labels are compared as integers: the discriminator is one.
            if (discriminator && (discriminator->kind == typeFloat || discriminator->kind == typeDouble ||
                                  discriminator->kind > typeEnum || discriminator->kind == typeAny ||
                                  discriminator->kind == typeObject)) {
                reportError(declaration.type->location, 170, {declaration.name});
            }
        }
        std::vector<TypeInfo> members;
        std::map<std::string, Location, std::less<>> memberNames;
        std::map<long long, Location> labels;
        std::optional<Location> defaultLabel;
        for (const Member &member : declaration.members) {
            if (member.isDefaultCase) {
                if (defaultLabel) {
                    reportError(member.location, 169, {"default", declaration.name, where(*defaultLabel)});
                } else {
                    defaultLabel = member.location;
                }
            }
            for (const ExpressionPtr &label : member.caseLabels) {
                auto value = evaluate(*label, scope);
                if (!value) continue;
                auto [position, added] = labels.emplace(*value, label->location);
                if (!added) {
                    std::string text = label->kind == Expression::Kind::name ? label->name.text()
                                                                              : std::to_string(*value);
                    reportError(label->location, 169, {text, declaration.name, where(position->second)});
                }
            }
            auto type = resolveType(*member.type, scope);
            for (const Declarator &declarator : member.declarators) {
                auto [position, added] = memberNames.emplace(declarator.name, declarator.location);
                if (!added) {
                    reportError(declarator.location, 167,
                                {declarator.name, declaration.name, where(position->second)});
                }
                if (!type) continue;
                std::string bounds;
                if (auto declared = declaredType(*type, declarator, scope, &bounds))
                    members.push_back(*declared);
            }
        }
        layout(symbol->type, members, isUnion, discriminator ? &*discriminator : nullptr);
        declare(scope, symbol);
    }

    // ---- Interfaces ------------------------------------------------------------------

    void buildInterface(const Declaration &declaration, Scope *scope, Entry *module, int depth) {
        Symbol *symbol = nullptr;
        if (auto found = scope->names.find(declaration.name); found != scope->names.end()) {
            if (found->second->kind != Symbol::Kind::forwardInterface) {
                reportError(declaration.location, 151,
                            {declaration.name, where(found->second->location)});
                return;
            }
            symbol = found->second;
        }

        ClassInfo &info = classes_.emplace_back();
        for (const ScopedName &parentName : declaration.parents) {
            Symbol *parent = resolve(parentName, scope);
            if (!parent) continue;
            if (parent->kind == Symbol::Kind::forwardInterface) {
                reportError(parentName.location, 154, {parentName.text()});
                continue;
            }
            if (parent->kind != Symbol::Kind::interface) {
                reportError(parentName.location, 152, {parentName.text()});
                continue;
            }
            bool repeated = false;
            for (ClassInfo *existing : info.parents) repeated |= existing == parent->cls;
            if (repeated) {
                reportError(parentName.location, 155, {parentName.text(), declaration.name});
                continue;
            }
            info.parents.push_back(parent->cls);
            info.parentReferences.emplace_back(parentName.text(), nullptr);
        }

        if (!symbol) {
            symbol = newSymbol(Symbol::Kind::interface, declaration.name, declaration.location);
            declare(scope, symbol);
        }
        symbol->kind = Symbol::Kind::interface;
        symbol->location = declaration.location;
        symbol->type = objectType(scope, declaration.name);
        symbol->scope = newScope(scope, declaration.name);
        symbol->scope->cls = &info;
        symbol->cls = &info;
        info.symbol = symbol;
        info.scope = symbol->scope;

        std::vector<std::string_view> qualified;
        for (const std::string &part : symbol->scope->parts) qualified.push_back(intern(part));
        info.entry = makeClass(qualified, declaration.location.file);
        Entry *cls = info.entry;
        for (size_t i = 0; i < info.parents.size(); ++i) {
            info.parentReferences[i].second = addParent(cls, info.parents[i]->entry);
        }
        collectInherited(info);

        if (module) {
            addModuleMember(module, cls);
        } else if (declaration.location.inMainFile) {
            result_.mainEntries.push_back(cls);
        }

        // Attributes marked "nodata" in the implementation section get no
        // instance data item.
        std::set<std::string, std::less<>> noData;
        const Declaration *implementation = nullptr;
        for (const DeclarationPtr &member : declaration.body) {
            if (member->kind != Declaration::Kind::implementation) continue;
            if (implementation) {
                reportError(member->location, 163, {declaration.name});
                continue;
            }
            implementation = member.get();
            for (const ImplementationItem &item : member->implementation) {
                if (item.kind != ImplementationItem::Kind::targetModifiers) continue;
                for (const Modifier &modifier : item.modifiers) {
                    if (modifier.name == "nodata") noData.insert(item.target);
                    if (modifier.name == "override") info.overrideTargets.insert(item.target);
                }
            }
        }

        for (const DeclarationPtr &member : declaration.body) {
            if (tooManyErrors()) return;
            switch (member->kind) {
                case Declaration::Kind::operation: buildOperation(info, *member); break;
                case Declaration::Kind::attribute: buildAttribute(info, *member, noData); break;
                case Declaration::Kind::implementation: break;
                default: buildDeclaration(*member, info.scope, nullptr, depth + 1); break;
            }
        }
        if (implementation) buildImplementation(info, *implementation);
        finishClass(info);
    }

    // Every method of every ancestor: parents in order, each parent's own
    // new methods before its ancestors'; each method entry once.
    void collectInherited(ClassInfo &info) {
        std::set<const Entry *> seen;
        std::set<const ClassInfo *> visited;
        std::vector<ClassInfo *> pending(info.parents.rbegin(), info.parents.rend());
        while (!pending.empty()) {
            ClassInfo *ancestor = pending.back();
            pending.pop_back();
            if (!visited.insert(ancestor).second) continue;
            for (Entry *method : ancestor->ownMethods) {
                if (method->kind != kindNewMethod) continue;
                if (!seen.insert(method).second) continue;
                info.inherited.push_back(method);
                addInheritedMethod(info.entry, method);
            }
            for (auto parent = ancestor->parents.rbegin(); parent != ancestor->parents.rend(); ++parent)
                pending.push_back(*parent);
        }
    }

    Entry *inheritedMethod(const ClassInfo &info, std::string_view name) {
        for (Entry *method : info.inherited) {
            if (name == method->name) return method;
        }
        return nullptr;
    }

    bool claimMethodName(ClassInfo &info, const std::string &name, const Location &location) {
        if (auto found = info.methodLocations.find(name); found != info.methodLocations.end()) {
            reportError(location, 151, {name, where(found->second)});
            return false;
        }
        info.methodLocations.emplace(name, location);
        return true;
    }

    // A new method. One that re-declares an inherited name is reintroduced
    // instead: the class lists the inherited method again (with its
    // signature) and makes no entry of its own; null is returned. A
    // re-declaration of a method the class overrides is that override only.
    Entry *newMethod(ClassInfo &info, const std::string &name, const TypeInfo &returnType,
                     const Location &location) {
        if (Entry *inherited = inheritedMethod(info, name)) {
            if (info.overrideTargets.count(name)) return nullptr;
            addReintroducedMethod(info.entry, inherited);
            info.reintroduced.insert(name);
            return nullptr;
        }
        Entry *method = addMethod(info.entry, intern(name), typeHandle(returnType), location.line,
                                  kindNewMethod);
        info.ownMethods.push_back(method);
        info.methodsByName.emplace(name, method);
        return method;
    }

    void setImplicit(Entry *method, bool withContext) {
        if (options_.oidl) return;
        std::vector<std::string_view> declarations = {intern("Environment *ev")};
        std::vector<std::string_view> names = {intern("ev")};
        if (withContext) {
            declarations.push_back(intern("Context *ctx"));
            names.push_back(intern("ctx"));
        }
        setImplicitArguments(method, declarations, names);
    }

    void buildOperation(ClassInfo &info, const Declaration &operation) {
        auto returnType = resolveType(*operation.type, info.scope);
        std::vector<std::tuple<std::string, std::string, TypeInfo, int>> arguments;
        std::map<std::string, Location, std::less<>> argumentNames;
        bool ok = returnType.has_value();
        for (const Parameter &parameter : operation.parameters) {
            const Declarator &declarator = parameter.declarator;
            auto [position, added] = argumentNames.emplace(declarator.name, declarator.location);
            if (!added) {
                reportError(declarator.location, 167,
                            {declarator.name, operation.name, where(position->second)});
                ok = false;
            }
            auto type = resolveType(*parameter.type, info.scope);
            if (!type) {
                ok = false;
                continue;
            }
            std::string bounds;
            auto declared = declaredType(*type, declarator, info.scope, &bounds);
            if (!declared) {
                ok = false;
                continue;
            }
            arguments.emplace_back(declarator.name,
                                   parameterDeclaration(*type, declarator.name, bounds, parameter.mode),
                                   *declared, static_cast<int>(parameter.mode));
        }
        // A oneway call returns at once: nothing can come back from it.
        if (operation.oneway) {
            bool returnsNothing = !returnType || returnType->isVoid;
            bool onlyIn = true;
            for (const Parameter &parameter : operation.parameters) onlyIn &= parameter.mode == ParameterMode::in;
            if (!returnsNothing || !onlyIn || !operation.raises.empty()) {
                reportError(operation.location, 168, {operation.name});
                ok = false;
            }
        }
        for (const ScopedName &raised : operation.raises) {
            Symbol *exception = resolve(raised, info.scope);
            if (exception && exception->kind != Symbol::Kind::exception) {
                reportError(raised.location, 162, {raised.text()});
            }
        }
        if (!claimMethodName(info, operation.name, operation.location) || !ok) return;
        Entry *method = newMethod(info, operation.name, *returnType, operation.location);
        if (!method) return;
        for (auto &[name, declaration, type, mode] : arguments) {
            addArgument(method, intern(name), intern(declaration), typeHandle(type), mode);
        }
        setImplicit(method, operation.hasContext);
        if (operation.oneway) addTrackedModifier(method, "oneway", std::nullopt);
    }

    void buildAttribute(ClassInfo &info, const Declaration &attribute,
                        const std::set<std::string, std::less<>> &noData) {
        auto type = resolveType(*attribute.type, info.scope);
        if (!type) return;
        for (const Declarator &declarator : attribute.declarators) {
            const std::string &name = declarator.name;
            if (auto found = info.attributes.find(name); found != info.attributes.end()) {
                reportError(declarator.location, 151, {name, where(found->second.location)});
                continue;
            }
            AttributeInfo &attributeInfo = info.attributes[name];
            attributeInfo.location = declarator.location;
            if (claimMethodName(info, "_get_" + name, declarator.location)) {
                attributeInfo.getter = newMethod(info, "_get_" + name, *type, declarator.location);
                if (attributeInfo.getter) setImplicit(attributeInfo.getter, false);
            }
            if (!attribute.readonly && claimMethodName(info, "_set_" + name, declarator.location)) {
                attributeInfo.setter =
                    newMethod(info, "_set_" + name, basicType("void"), declarator.location);
            }
            if (attributeInfo.setter) {
                addArgument(attributeInfo.setter, intern(name),
                            intern(parameterDeclaration(*type, name, "", ParameterMode::in)),
                            typeHandle(*type), static_cast<int>(ParameterMode::in));
                setImplicit(attributeInfo.setter, false);
            }
            if (!noData.count(name)) {
                attributeInfo.data =
                    newData(info, name, plainDeclaration(*type, name, ""), *type, declarator.location, name);
            }
        }
    }

    Entry *newData(ClassInfo &info, const std::string &name, const std::string &declaration,
                   const TypeInfo &type, const Location &location, const std::string &attribute) {
        if (auto found = info.dataByName.find(name); found != info.dataByName.end()) {
            reportError(location, 151, {name, where(info.data[found->second].location)});
            return nullptr;
        }
        Entry *data = addData(info.entry, intern(name), intern(declaration), typeHandle(type));
        info.dataByName.emplace(name, info.data.size());
        info.data.push_back({name, attribute, data, type, location});
        return data;
    }

    void addTrackedModifier(Entry *entry, const std::string &name,
                            const std::optional<std::string> &value) {
        modifierNames_[entry].insert(name);
        if (value) {
            addModifier(entry, intern(name), ModifierValue(intern(*value)));
        } else {
            addModifier(entry, intern(name), std::nullopt);
        }
    }

    bool hasModifier(const Entry *entry, const std::string &name) const {
        auto found = modifierNames_.find(entry);
        return found != modifierNames_.end() && found->second.count(name);
    }

    // ---- The implementation section ----------------------------------------------------

    void buildImplementation(ClassInfo &info, const Declaration &implementation) {
        using Kind = ImplementationItem::Kind;
        Entry *cls = info.entry;
        // Data declarations first, so that modifiers and the release order
        // may name them wherever they stand.
        for (const ImplementationItem &item : implementation.implementation) {
            if (item.kind != Kind::data) continue;
            auto type = resolveType(*item.type, info.scope);
            if (!type) continue;
            for (const Declarator &declarator : item.declarators) {
                std::string bounds;
                auto declared = declaredType(*type, declarator, info.scope, &bounds);
                if (!declared) continue;
                newData(info, declarator.name, plainDeclaration(*type, declarator.name, bounds),
                        *declared, declarator.location, "");
            }
        }
        const ImplementationItem *releaseOrder = nullptr;
        std::vector<size_t> namedData;
        for (const ImplementationItem &item : implementation.implementation) {
            if (tooManyErrors()) return;
            switch (item.kind) {
                case Kind::data: break;
                case Kind::releaseOrder:
                    if (releaseOrder) {
                        reportError(item.location, 151, {"releaseorder", where(releaseOrder->location)});
                    } else {
                        releaseOrder = &item;
                        buildReleaseOrder(info, item, namedData);
                    }
                    break;
                case Kind::classModifier: classModifier(info, item.modifier); break;
                case Kind::targetModifiers: targetModifiers(info, item); break;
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

    // A modifier value that names a declaration: "A::B" or "::A::B".
    static ScopedName scopedValue(const Modifier &modifier) {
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

    void classModifier(ClassInfo &info, const Modifier &modifier) {
        Entry *cls = info.entry;
        if (modifier.name == "metaclass" && modifier.value) {
            Symbol *symbol = resolve(scopedValue(modifier), info.scope);
            if (!symbol) return;
            if (symbol->kind != Symbol::Kind::interface) {
                reportError(modifier.location, symbol->kind == Symbol::Kind::forwardInterface ? 154 : 152,
                            {*modifier.value});
                return;
            }
            setMetaclass(cls, symbol->cls->entry);
        } else if (modifier.name == "functionprefix" && modifier.value) {
            result_.classPrefixes[cls] = *modifier.value;
        } else if (modifier.name == "relatedclass" && modifier.value) {
            // The related class selects the implementation section by its C
            // name. It may be defined elsewhere: then the name written, its
            // scope parts joined with "_", stands for it.
            ScopedName name = scopedValue(modifier);
            Symbol *symbol = lookupQuietly(name, info.scope);
            bool isClass = symbol && (symbol->kind == Symbol::Kind::interface ||
                                      symbol->kind == Symbol::Kind::forwardInterface);
            setRelatedClass(cls, intern(isClass ? symbol->type.id : joined(name.parts, "_")));
        }
        addTrackedModifier(cls, modifier.name, modifier.value);
    }

    void targetModifiers(ClassInfo &info, const ImplementationItem &item) {
        const std::string &target = item.target;
        auto apply = [&](Entry *entry) {
            for (const Modifier &modifier : item.modifiers) {
                if (modifier.name != "override") addTrackedModifier(entry, modifier.name, modifier.value);
            }
        };
        bool overrides = false;
        for (const Modifier &modifier : item.modifiers) overrides |= modifier.name == "override";

        if (auto found = info.methodsByName.find(target); found != info.methodsByName.end()) {
            Entry *method = found->second;
            if (overrides && method->kind == kindOverrideMethod) {
                reportError(item.location, 157, {target, info.symbol->name});
                return;
            }
            if (overrides) {
                reportError(item.location, 165, {target, info.symbol->name});
                return;
            }
            apply(method);
            return;
        }
        if (auto found = info.attributes.find(target); found != info.attributes.end() && !overrides) {
            const AttributeInfo &attribute = found->second;
            for (Entry *entry : {attribute.getter, attribute.setter, attribute.data}) {
                if (entry) apply(entry);
            }
            return;
        }
        if (auto found = info.dataByName.find(target); found != info.dataByName.end() && !overrides) {
            apply(info.data[found->second].entry);
            return;
        }
        for (size_t i = 0; i < info.parentReferences.size() && !overrides; ++i) {
            const ClassInfo *parent = info.parents[i];
            if (target == info.parentReferences[i].first || target == parent->symbol->name ||
                target == parent->entry->name) {
                apply(info.parentReferences[i].second);
                return;
            }
        }
        if (Entry *inherited = inheritedMethod(info, target)) {
            if (overrides) {
                Entry *override = addOverride(info.entry, inherited, item.location.line);
                // An override of a metaclass method belongs to the metaclass too.
                if (hasModifier(inherited, "class")) addTrackedModifier(override, "class", std::nullopt);
                info.ownMethods.push_back(override);
                info.methodsByName.emplace(target, override);
                info.methodLocations.emplace(target, item.location);
                apply(override);
                return;
            }
            // A class modifier named after the method: "migrate=Other".
            std::string value;
            for (const Modifier &modifier : item.modifiers) {
                if (!value.empty()) value += ",";
                value += modifier.name;
                if (modifier.value) value += "=" + *modifier.value;
            }
            addTrackedModifier(info.entry, target, value);
            return;
        }
        if (overrides) {
            reportError(item.location, 156, {info.symbol->name, target});
            return;
        }
        reportError(item.location, 159, {target, info.symbol->name});
    }

    // Cells in the written order; namedData collects the data items the
    // names stand for (by their own name or their attribute's), in order.
    void buildReleaseOrder(ClassInfo &info, const ImplementationItem &item,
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
        for (const ReleaseOrderName &name : item.releaseOrder) {
            Entry *method = nullptr;
            bool known = false;
            if (auto found = info.methodsByName.find(name.name); found != info.methodsByName.end()) {
                known = true;
                method = found->second;
            }
            known |= info.reintroduced.count(name.name) > 0;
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
            std::vector<size_t> named;
            auto collect = [&](std::string_view key, auto matches) {
                if (auto found = dataByNameOrAttribute.find(key); found != dataByNameOrAttribute.end())
                    for (size_t i : found->second)
                        if (matches(info.data[i])) named.push_back(i);
            };
            collect(name.name, [&](const DataInfo &data) { return data.name == name.name; });
            collect(attribute, [&](const DataInfo &data) { return data.attribute == attribute; });
            std::sort(named.begin(), named.end());
            named.erase(std::unique(named.begin(), named.end()), named.end());
            known |= !named.empty();
            namedData.insert(namedData.end(), named.begin(), named.end());
            known |= info.attributes.count(name.name) > 0;
            if (!known) {
                reportError(name.location, 158, {info.symbol->name, name.name});
                continue;
            }
            addReleaseOrderCell(cls, intern(name.name), method);
        }
    }

    // The data-name chains: first the instance data that the release order
    // names, in release order; second the other instance data, in
    // declaration order; the third stays empty. "staticdata" items are not
    // instance data.
    void buildDataGroups(ClassInfo &info, const std::vector<size_t> &namedData) {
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

    // Descriptors, the metaclass pass and the class's type.
    void finishClass(ClassInfo &info) {
        Entry *cls = info.entry;
        std::string scoped = joined(info.scope->parts, "::");
        bool needsMetaPass = false;
        for (Entry *method : info.ownMethods) {
            needsMetaPass |= hasModifier(method, "class");
            if (method->kind != kindNewMethod || hasModifier(method, "procedure") ||
                hasModifier(method, "descriptor"))
                continue;
            addTrackedModifier(method, "descriptor", scoped + "::" + method->name);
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
};

}  // namespace

BuildResult buildTree(const TranslationUnit &unit, const BuildOptions &options) {
    TreeBuilder builder(options);
    return builder.build(unit);
}

}  // namespace vekc::front
