// Scopes and name lookup.
#include "compiler/frontend/scopes.h"

#include <unordered_set>

#include "compiler/frontend/report.h"

namespace vekc::front {

using namespace syntax;

// Records what each scope declares and answers what a name stands for, trying a scope's own names,
// then its inherited scopes, then the enclosing ones. Answers, misses included, are remembered on
// the scope asked and hold only while its stored generation matches the counter here; names must
// therefore be added through declareQuietly, not put into a scope directly. Symbols and scopes sit
// in deques that only grow at the end, so pointers to them stay valid as long as the Scopes object
// lives.
std::string joined(std::span<const std::string> parts, const char *separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

std::string Scopes::cName(const Scope *scope, const std::string &name) {
    std::vector<std::string> parts = scope->parts;
    parts.push_back(name);
    return joined(parts, "_");
}

Symbol *Scopes::lookupIn(const Scope *scope, std::string_view name) const {
    if (auto found = scope->names.find(name); found != scope->names.end()) return found->second;
    if (scope->inheritedScopes.empty()) return nullptr;
    if (scope->inheritedNamesGeneration != generation_) {
        scope->inheritedNames.clear();
        scope->inheritedNamesGeneration = generation_;
    }
    if (auto known = scope->inheritedNames.find(name); known != scope->inheritedNames.end())
        return known->second;
    Symbol *symbol = searchInherited(scope, name);
    scope->inheritedNames.emplace(name, symbol);
    return symbol;
}

Symbol *Scopes::searchInherited(const Scope *scope, std::string_view name) const {
    std::unordered_set<const Scope *> visited;
    // Filled in reverse, since the back is taken first: with parents A and B, where A inherits C,
    // the search order is A, C, B.
    std::vector<const Scope *> pending(scope->inheritedScopes.rbegin(),
                                       scope->inheritedScopes.rend());
    while (!pending.empty()) {
        const Scope *ancestor = pending.back();
        pending.pop_back();
        // An ancestor shared by several parents is reached more than once; skipping it here also
        // ends the walk if inheritance ever forms a cycle.
        if (!visited.insert(ancestor).second) continue;
        if (auto found = ancestor->names.find(name); found != ancestor->names.end())
            return found->second;
        // An ancestor that remembers the name answers for all of its own
        // ancestors: they come next in this order, and those already
        // searched do not declare it.
        if (ancestor->inheritedNamesGeneration == generation_) {
            if (auto known = ancestor->inheritedNames.find(name);
                known != ancestor->inheritedNames.end()) {
                if (known->second) return known->second;
                continue;
            }
        }
        for (auto parent = ancestor->inheritedScopes.rbegin();
             parent != ancestor->inheritedScopes.rend(); ++parent)
            pending.push_back(*parent);
    }
    return nullptr;
}

Symbol *Scopes::resolve(const ScopedName &name, Scope *from) {
    Symbol *symbol = lookupQuietly(name, from);
    // Keyed by the written text, not by scope: an undefined A::B used in two modules is reported
    // once.
    if (!symbol && undefinedNames_.insert(name.text()).second)
        reportError(name.location, diag::undefined_name, {name.text()});
    // Null here means either undefined or declared in error; lookupQuietly still returns the
    // failed symbol.
    if (symbol && symbol->failed) return nullptr;
    return symbol;
}

Symbol *Scopes::searchOutwards(Scope *from, std::string_view name) {
    // This follows declarationsGeneration_ because a new name in any scope, inherited or not, can
    // hide an outer one remembered earlier.
    if (from->outwardNamesGeneration != declarationsGeneration_) {
        from->outwardNames.clear();
        from->outwardNamesGeneration = declarationsGeneration_;
    }
    if (auto known = from->outwardNames.find(name); known != from->outwardNames.end())
        return known->second;
    Symbol *symbol = nullptr;
    // Each level answers with its inherited names before its parent is asked, so an ancestor's
    // name hides one from the enclosing module.
    for (Scope *scope = from; scope && !symbol; scope = scope->parent)
        symbol = lookupIn(scope, name);
    from->outwardNames.emplace(name, symbol);
    return symbol;
}

Symbol *Scopes::lookupQuietly(const ScopedName &name, Scope *from) {
    Symbol *symbol = nullptr;
    if (name.fromRoot) {
        symbol = lookupIn(&global_, name.parts[0]);
    } else if (from) {
        symbol = searchOutwards(from, name.parts[0]);
    }
    // Only the first part is searched outwards. For A::B, once the nearest A is found, B must be
    // in its scope or ancestors; an outer A is not tried.
    for (size_t i = 1; symbol && i < name.parts.size(); ++i) {
        symbol = symbol->scope ? lookupIn(symbol->scope, name.parts[i]) : nullptr;
    }
    return symbol;
}

// A null result is ambiguous without clash, which is set on a conflict but not cleared otherwise,
// so the caller must start it as false.
Symbol *Scopes::reusableSymbol(Scope *scope, const std::string &name, Symbol::Kind reusable,
                               const SourceLocation &location, bool &clash) {
    auto found = scope->names.find(name);
    if (found == scope->names.end()) return nullptr;
    if (found->second->kind != reusable) {
        reportError(location, diag::already_defined, {name, where(found->second->location)},
                    {noteAt(found->second->location, diag::note_first_defined, {name})});
        clash = true;
        return nullptr;
    }
    return found->second;
}

bool Scopes::declareQuietly(Scope *scope, Symbol *symbol) {
    bool added = scope->names.emplace(symbol->name, symbol).second;
    if (added) ++declarationsGeneration_;
    // Names in a scope nobody inherits cannot alter an inherited answer, and lookupIn checks a
    // scope's own names before its remembered ones.
    if (added && scope->inherited) ++generation_;
    return added;
}

bool Scopes::declare(Scope *scope, Symbol *symbol) {
    if (declareQuietly(scope, symbol)) return true;
    // The find cannot miss: declareQuietly fails only when the name is present, and it leaves the
    // first symbol in place.
    const Symbol *first = scope->names.find(symbol->name)->second;
    reportError(symbol->location, diag::already_defined, {symbol->name, where(first->location)},
                {noteAt(first->location, diag::note_first_defined, {symbol->name})});
    return false;
}

Symbol *Scopes::newSymbol(Symbol::Kind kind, const std::string &name,
                          const SourceLocation &location) {
    Symbol &symbol = symbols_.emplace_back();
    symbol.kind = kind;
    symbol.name = name;
    symbol.location = location;
    return &symbol;
}

// The parent must not be null. Its parts are copied, so B inside A holds A, B and cName gives
// A_B_x for x.
Scope *Scopes::newScope(Scope *parent, const std::string &name) {
    Scope &scope = scopes_.emplace_back();
    scope.parent = parent;
    scope.parts = parent->parts;
    scope.parts.push_back(name);
    return &scope;
}

void Scopes::inherit(Scope *scope, Scope *parentScope) {
    if (scope->inherited) ++generation_;
    ++declarationsGeneration_;
    // From here on, names declared in parentScope also advance generation_.
    parentScope->inherited = true;
    scope->inheritedScopes.push_back(parentScope);
}

}  // namespace vekc::front
