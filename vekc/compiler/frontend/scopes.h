// Scopes and name lookup: what each IDL scope declares, and what a written
// name stands for, searched from a scope outwards and through an
// interface's ancestors. Names are resolved here and nowhere else; the
// steps that make records ask these scopes.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "compiler/frontend/type_layout.h"

namespace vekc::front {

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
    SourceLocation location;
    TypeInfo type;                        // types and interfaces
    std::optional<long long> value;       // integer constants and enumerators
    std::optional<long double> floating;  // floating-point constants whose value is known
    Scope *scope = nullptr;               // module and interface
    ClassInfo *cls = nullptr;             // interface
    // The declaration is in error (reported): its uses report nothing more.
    bool failed = false;
};

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Scope {
    Scope *parent = nullptr;
    std::vector<std::string> parts;  // IDL scope parts, outermost first
    std::map<std::string, Symbol *, std::less<>> names;
    // An interface's scope sees the names of its parents' scopes (in
    // declaration order, and theirs in turn).
    std::vector<const Scope *> inheritedScopes;
    // Some interface's scope inherits this one.
    bool inherited = false;
    // What each name looked up here and not declared here stands for
    // through the inherited scopes (null: nothing), so that an interface
    // deep in a chain finds a module's type without walking its ancestors
    // each time. Valid while inheritedNamesGeneration is the scopes'.
    mutable std::unordered_map<std::string, Symbol *, NameHash, std::equal_to<>> inheritedNames;
    mutable unsigned inheritedNamesGeneration = 0;
    // What each name looked up from here stands for, searched outwards
    // (null: nothing), so that the operations of an interface that all name
    // a module's types search the enclosing scopes once. Valid while
    // outwardNamesGeneration is the scopes' declarations generation.
    std::unordered_map<std::string, Symbol *, NameHash, std::equal_to<>> outwardNames;
    unsigned outwardNamesGeneration = 0;
};

std::string joined(std::span<const std::string> parts, const char *separator);

class Scopes {
public:
    Scopes() = default;
    Scopes(const Scopes &) = delete;
    Scopes &operator=(const Scopes &) = delete;

    Scope *global() { return &global_; }

    // The C name of a declaration in a scope: the scope parts and the name
    // joined with "_".
    static std::string cName(const Scope *scope, const std::string &name);

    // A name declared in the scope itself or, for an interface, in one of
    // its ancestors (each ancestor searched once, parents in order).
    Symbol *lookupIn(const Scope *scope, std::string_view name) const;
    // Resolves a name from a scope outwards; reports an undefined name.
    Symbol *resolve(const syntax::ScopedName &name, Scope *from);
    // The same without a report: null when the name is not declared.
    Symbol *lookupQuietly(const syntax::ScopedName &name, Scope *from);

    // The symbol that a declaration of name in scope takes over: one of the
    // kind `reusable` (a module reopened, an interface defined after its
    // forward declaration), or null when the name is new. A name taken by
    // another kind is reported (151) and sets clash.
    Symbol *reusableSymbol(Scope *scope, const std::string &name, Symbol::Kind reusable,
                           const SourceLocation &location, bool &clash);
    // Declares a name in a scope; false (reported) when it is taken.
    bool declare(Scope *scope, Symbol *symbol);
    // The same without a report.
    bool declareQuietly(Scope *scope, Symbol *symbol);
    Symbol *newSymbol(Symbol::Kind kind, const std::string &name, const SourceLocation &location);
    Scope *newScope(Scope *parent, const std::string &name);
    // Makes an interface's scope see the names of a parent's scope, after
    // those of the parents added before it.
    void inherit(Scope *scope, Scope *parentScope);

private:
    // The inherited scopes' answer for a name: ancestors depth first,
    // parents in order, each searched once.
    Symbol *searchInherited(const Scope *scope, std::string_view name) const;

    Scope global_;
    // Names reported as not defined: each is reported once.
    std::set<std::string, std::less<>> undefinedNames_;
    std::deque<Symbol> symbols_;
    std::deque<Scope> scopes_;
    // The first scope, outwards from `from`, that declares the name.
    Symbol *searchOutwards(Scope *from, std::string_view name);

    // Changes when a scope that others inherit gains a name or a parent:
    // every remembered inherited name is then looked up again.
    unsigned generation_ = 1;
    // Changes when any scope gains a name or a parent: every name
    // remembered outwards is then looked up again.
    unsigned declarationsGeneration_ = 1;
};

}  // namespace vekc::front
