// The index is built by one walk over the syntax tree in the order the
// tree builder walks it, so that a name means here what it means to the
// compiler: it is looked up through the front end's scopes as they stand
// at the place it is written (a name used before its declaration is not
// found), and a method name through the interface's ancestors in the
// order the class lists its inherited methods.
#include "lsp/symbol_index.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "compiler/services/identifier_characters.h"
#include "compiler/frontend/scopes.h"
#include "compiler/frontend/tree_builder.h"

namespace vekc::lsp {

using namespace front::syntax;
using front::Scope;
using front::Symbol;

namespace {

// ---- IDL text of types and expressions -------------------------------------------

// Expressions nest without bound (a constant of a million operators): hover
// shows the outer levels and elides the rest.
constexpr int shownExpressionDepth = 16;

// The depth counts from 0 at the outermost expression, so levels 0 to 16 are written out and
// anything at level 17 becomes "...". Operands are one level deeper than their operator. In a sum
// nested to the left, a + b + c + ..., it is therefore the earliest terms that are elided and the
// last ones that stay readable. The cut also bounds the recursion, whatever the size of the
// expression.
void appendExpression(std::string &text, const Expression &expression, int depth) {
    if (depth > shownExpressionDepth) {
        text += "...";
        return;
    }
    using Kind = Expression::Kind;
    switch (expression.kind) {
    case Kind::name:
        text += expression.name.text();
        return;
    case Kind::string:
        text += "\"" + expression.text + "\"";
        return;
    case Kind::character:
        text += "'" + expression.text + "'";
        return;
    case Kind::unary:
        text += expression.text;
        if (expression.left) appendExpression(text, *expression.left, depth + 1);
        return;
    case Kind::binary: {
        auto operand = [&](const ExpressionPtr &side, bool right) {
            if (!side) return;
            // Parentheses are worked out again from the shape of the tree. In (a + b) * c the left
            // operand binds more loosely than "*", so it gets them. With equal precedence the side
            // decides: a - (b - c) keeps them on the right operand, while (a - b) - c comes out as
            // a - b - c, which groups the same way.
            bool parenthesized =
                side->kind == Kind::binary &&
                (binaryPrecedence(side->text) < binaryPrecedence(expression.text) ||
                 (right && binaryPrecedence(side->text) == binaryPrecedence(expression.text)));
            if (parenthesized) text += "(";
            appendExpression(text, *side, depth + 1);
            if (parenthesized) text += ")";
        };
        operand(expression.left, false);
        text += " " + expression.text + " ";
        operand(expression.right, true);
        return;
    }
    case Kind::integer:
    case Kind::floating:
    case Kind::boolean:
        text += expression.text;
        return;
    }
}

std::string expressionText(const Expression &expression) {
    std::string text;
    appendExpression(text, expression, 0);
    return text;
}

// One pair of brackets per array dimension, in order. A dimension without an expression is kept as
// an empty pair, so bounds of 4 and nothing give "[4][]". A declarator that is no array gives an
// empty string, which lets callers append the result without a test.
std::string boundsText(const Declarator &declarator) {
    std::string text;
    for (const ExpressionPtr &bound : declarator.arrayBounds)
        text += "[" + (bound ? expressionText(*bound) : "") + "]";
    return text;
}

// Builds the one-line IDL form that becomes the method's signature, for example "long add(in long
// a, in long b) raises (Overflow)". An operation without a type is written as void. Nothing is
// looked up here: names appear as they were written, so the text does not depend on what they
// resolve to.
std::string operationSignature(const Declaration &operation) {
    std::string text = operation.oneway ? "oneway " : "";
    text += (operation.type ? typeText(*operation.type) : "void") + " " + operation.name + "(";
    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
        const Parameter &parameter = operation.parameters[i];
        if (i) text += ", ";
        text += std::string(parameterModeKeyword(parameter.mode)) + " " +
                (parameter.type ? typeText(*parameter.type) : "") + " " +
                parameter.declarator.name + boundsText(parameter.declarator);
    }
    text += ")";
    if (!operation.raises.empty()) {
        text += " raises (";
        for (std::size_t i = 0; i < operation.raises.size(); ++i)
            text += (i ? ", " : "") + operation.raises[i].text();
        text += ")";
    }
    // Tested by its own flag and not by the list, unlike "raises" above: a context clause with no
    // strings in it still shows as "context ()".
    if (operation.hasContext) {
        text += " context (";
        for (std::size_t i = 0; i < operation.context.size(); ++i)
            text += std::string(i ? ", " : "") + "\"" + operation.context[i] + "\"";
        text += ")";
    }
    return text;
}

// ---- Places in the source text -------------------------------------------------------

// Reads names out of a file's text where the tree keeps only the start of
// a construct: the parts of a scoped name, the value of a modifier.
class TextScanner {
public:
    TextScanner(const TextDocument &source, const front::SourceLocation &location)
        : text_(source.text()), lines_(source.lines()) {
        offset_ = lines_.startOf(location.line - 1) +
                  static_cast<std::size_t>(std::max(location.column - 1, 0));
        // A place past the last line or past the end of the text leaves the scanner at the end,
        // where no punctuation or name matches. The clamp also keeps offset_ within the text,
        // which std::string::compare requires: it throws when its start lies beyond the size.
        if (location.line - 1 >= lines_.lineCount() || offset_ > text_.size())
            offset_ = text_.size();
    }

    // Blanks and comments.
    void skipBlanks() {
        // Loops because blanks and comments can follow one another in any number. A line comment
        // stops at its newline, which the next turn takes as a blank. A comment that is not closed
        // swallows the rest of the text, so what is looked for after it is not found.
        while (offset_ < text_.size()) {
            char c = text_[offset_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++offset_;
            } else if (text_.compare(offset_, 2, "//") == 0) {
                std::size_t end = text_.find('\n', offset_);
                offset_ = end == std::string::npos ? text_.size() : end;
            } else if (text_.compare(offset_, 2, "/*") == 0) {
                std::size_t end = text_.find("*/", offset_ + 2);
                offset_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // Takes the punctuation if it comes next after blanks and comments. When it does not, false is
    // returned and the scanner stands in front of the other text, with the blanks already passed,
    // so another attempt can follow from there.
    bool consume(std::string_view punctuation) {
        skipBlanks();
        if (text_.compare(offset_, punctuation.size(), punctuation) != 0) return false;
        offset_ += punctuation.size();
        return true;
    }
    // The identifier `name` next, and its place; false (nothing consumed)
    // when another text is there.
    bool identifier(std::string_view name, const char *file, Place &place) {
        skipBlanks();
        if (text_.compare(offset_, name.size(), name) != 0) return false;
        std::size_t end = offset_ + name.size();
        // The name must end here, or a search for "foo" would accept the first three letters of
        // "foobar". At the end of the text there is no next character to test.
        if (end < text_.size() && isIdentifierCharacter(text_[end])) return false;
        int line = lines_.lineOf(offset_);
        // Back to the front end's counting: line and column from 1, the column and the length in
        // bytes. The line is looked up again because skipping blanks may have moved to a later
        // one.
        place = {file, line + 1, static_cast<int>(offset_ - lines_.startOf(line)) + 1,
                 static_cast<int>(name.size())};
        offset_ = end;
        return true;
    }
    void skipIdentifier() {
        skipBlanks();
        while (offset_ < text_.size() && isIdentifierCharacter(text_[offset_])) ++offset_;
    }
    bool atQuote() {
        skipBlanks();
        return offset_ < text_.size() && text_[offset_] == '"';
    }
    // The places of the names of a string of names separated by commas
    // ("A, B::C"), each name's parts split at "::".
    std::vector<std::pair<std::string, Place>> quotedNames(const char *file) {
        // Works on an index of its own and leaves offset_ at the opening quote. For the text "A,
        // B::C" it returns "A" with length 1 and "B::C" with length 4, both placed in the file and
        // not relative to the string. The string ends at the next quote; without one the result is
        // empty.
        std::vector<std::pair<std::string, Place>> names;
        if (!atQuote()) return names;
        std::size_t end = text_.find('"', offset_ + 1);
        if (end == std::string::npos) return names;
        for (std::size_t at = offset_ + 1; at < end;) {
            while (at < end && !isIdentifierStart(text_[at])) ++at;
            std::size_t start = at;
            while (at < end && (isIdentifierCharacter(text_[at]) || text_[at] == ':')) ++at;
            // Nothing but separators was left before the closing quote, as after a trailing comma.
            // Leaving here keeps an empty name out of the result.
            if (at == start) break;
            int line = lines_.lineOf(start);
            names.emplace_back(text_.substr(start, at - start),
                               Place{file, line + 1,
                                     static_cast<int>(start - lines_.startOf(line)) + 1,
                                     static_cast<int>(at - start)});
        }
        return names;
    }

private:
    // References into the document, not copies, so a scanner must not outlive the TextDocument it
    // was made from.
    const std::string &text_;
    const LineTable &lines_;
    std::size_t offset_ = 0;
};

// ---- The walk ------------------------------------------------------------------------------

struct InterfaceInfo {
    int definition = -1;
    Scope *scope = nullptr;
    // Filled together with parentNames, so that the same position in both lists is the same
    // parent. Parents that do not resolve to a defined interface are in neither list, and a
    // repeated parent is entered once.
    std::vector<const InterfaceInfo *> parents;
    std::vector<std::string> parentNames;  // as written
    // The methods the class declares (accessors and overrides included),
    // its attributes and its data items, by name.
    std::unordered_map<std::string, int> methods;
    // The methods this interface introduces, in order of declaration. A method that redeclares or
    // overrides an inherited one is in the map above, under the ancestor's definition, but not
    // here. The lists of an interface and its ancestors therefore do not repeat a method.
    std::vector<int> methodOrder;
    std::unordered_map<std::string, int> attributes;
    // Attributes are entered here as well as data items of the implementation section; an
    // attribute's entry is the definition of the attribute itself.
    std::unordered_map<std::string, int> data;
    std::set<std::string, std::less<>> overrideTargets;
};

// Serves for one unit: build() moves the index out at its end. The walk writes to three things at
// once: the scopes, through which later names are looked up; the index, which keeps definitions
// and references as numbers; and the maps that connect a symbol with its definition and its
// interface.
class IndexBuilder {
public:
    explicit IndexBuilder(const SourceLookup &sourceOf) : sourceOf_(sourceOf) {}

    // The walk comes first because the interface lists are complete only after it. Interfaces are
    // linked by pointers during the walk and handed over as definition numbers, since the pointers
    // die with the builder. finish() must come last: it sorts what has been added by then, and
    // later additions would not be found by position.
    SymbolIndex build(const TranslationUnit &unit) {
        walkDeclarations(unit.declarations, scopes_.global(), -1, nullptr);
        for (const InterfaceInfo &info : interfaces_) {
            std::vector<int> parents;
            for (const InterfaceInfo *parent : info.parents) parents.push_back(parent->definition);
            index_.addInterfaceMethods(info.definition, std::move(parents), info.methodOrder);
        }
        index_.finish();
        return std::move(index_);
    }

private:
    const SourceLookup &sourceOf_;
    front::Scopes scopes_;
    SymbolIndex index_;
    // What a symbol stands for at this point of the walk. The entry is changed when a forward
    // declared interface gets its body, so later uses go to the definition directly.
    std::unordered_map<const Symbol *, int> definitionOf_;
    // Holds interfaces whose definition has been reached. A name that is only forward declared so
    // far has a symbol but no entry here, and so cannot serve as a parent.
    std::unordered_map<const Symbol *, InterfaceInfo *> interfaceOf_;
    // A deque because the maps, the parent lists and methodsByName_ keep pointers to its elements:
    // adding at the end of a deque leaves them valid, where a growing vector would move the
    // elements away.
    std::deque<InterfaceInfo> interfaces_;
    // Every method declared by an interface, by name, for the lookup of
    // inherited methods.
    std::unordered_map<std::string, std::vector<std::pair<const InterfaceInfo *, int>>>
        methodsByName_;

    const std::vector<Definition> &definitions() const { return index_.definitions(); }

    // The place of a declared name; a name that the text does not show
    // there (one a macro made) takes the place alone.
    Place placeOf(const front::SourceLocation &location, const std::string &name) {
        // Starts from what the tree says and keeps that when there is no source to compare with.
        // With a source, the name must stand at exactly this line and column; the scanner skips
        // blanks, so a match further on is possible and is refused. Length 0 then marks a place
        // that is neither indexed as an occurrence nor referred to.
        Place place{location.file, location.line, location.column, static_cast<int>(name.size())};
        if (const TextDocument *source = sourceOf_(location.file)) {
            TextScanner scanner(*source, location);
            Place found;
            if (!scanner.identifier(name, location.file, found) || found.line != place.line ||
                found.column != place.column)
                place.length = 0;
        }
        return place;
    }

    // Adds a definition even when the name is already taken in its scope, so a clashing
    // declaration still has its entry. Whether the name can be looked up is a separate matter,
    // decided by declare().
    int define(DefinitionKind kind, const std::string &name, const front::SourceLocation &location,
               int container, std::string signature) {
        Definition definition;
        definition.kind = kind;
        definition.name = name;
        definition.place = placeOf(location, name);
        definition.signature = std::move(signature);
        definition.container = container;
        definition.inMainFile = location.inMainFile;
        return index_.add(std::move(definition));
    }

    // Declares the name in the scope, unless it is taken: the first
    // declaration keeps it, as in the compiler.
    Symbol *declare(Scope *scope, Symbol::Kind kind, const std::string &name,
                    const front::SourceLocation &location, int definition) {
        // A null result means that the new definition has no symbol: uses of the name keep going
        // to the first declaration. Callers that go on to use the symbol must have checked
        // beforehand that the name is free.
        if (scope->names.count(name)) return nullptr;
        Symbol *symbol = scopes_.newSymbol(kind, name, location);
        scopes_.declareQuietly(scope, symbol);
        definitionOf_[symbol] = definition;
        return symbol;
    }

    void refer(const Place &place, int definition, int overriddenIn = -1) {
        // Callers pass on what they found without testing it. An unresolved name (-1) and a place
        // the text does not show (length 0) both end here without leaving a reference.
        if (definition < 0 || place.length == 0) return;
        const Place &declared = definitions()[static_cast<std::size_t>(definition)].place;
        // A struct defined inside a type names itself where it is declared.
        if (declared.file == place.file && declared.line == place.line &&
            declared.column == place.column)
            return;
        index_.addReference({place, definition, overriddenIn});
    }

    // The places of a scoped name's parts; empty when the text does not
    // show them.
    std::vector<Place> partPlaces(const ScopedName &name) {
        std::vector<Place> places;
        // A single name needs no search for separators. If a macro made it, placeOf() gives it
        // length 0 and refer() drops it. Longer names go through the text below, because the tree
        // has one location for the whole name and not one per part.
        if (name.parts.size() == 1 && !name.fromRoot) {
            places.push_back(placeOf(name.location, name.parts[0]));
            return places;
        }
        const TextDocument *source = sourceOf_(name.location.file);
        if (!source) return places;
        TextScanner scanner(*source, name.location);
        return partPlacesAfter(scanner, name);
    }

    // Resolves a written name from a scope and refers each of its parts to
    // what it stands for; returns the whole name's symbol, or null.
    Symbol *resolve(const ScopedName &name, Scope *from, const std::vector<Place> &places) {
        // For A::B::C, A is looked up outwards from the given scope (or from the root when the
        // name starts with "::"), B inside A's scope and C inside B's. Each part found is referred
        // to its own definition, so a cursor on A leads to A. At the first part that is missing
        // the walk stops, and the references of the parts before it remain.
        if (name.parts.empty()) return nullptr;
        Symbol *symbol = nullptr;
        for (std::size_t i = 0; i < name.parts.size(); ++i) {
            if (i == 0) {
                if (name.parts.size() == 1) {
                    symbol = scopes_.lookupQuietly(name, from);
                } else {
                    ScopedName first;
                    first.parts = {name.parts[0]};
                    first.fromRoot = name.fromRoot;
                    symbol = scopes_.lookupQuietly(first, from);
                }
            } else {
                // A symbol without a scope, such as a constant or a struct, has nothing inside it
                // to name, so a further part makes the whole name unresolved.
                symbol = symbol->scope ? scopes_.lookupIn(symbol->scope, name.parts[i]) : nullptr;
            }
            if (!symbol) return nullptr;
            // The places may be empty, when the text did not show the parts. The name is still
            // resolved for the caller's sake, but no reference is recorded.
            if (i < places.size()) refer(places[i], definitionOf(symbol));
        }
        return symbol;
    }
    Symbol *resolve(const ScopedName &name, Scope *from) {
        return resolve(name, from, partPlaces(name));
    }

    // Gives -1 for a symbol that this walk did not declare; refer() ignores that number.
    int definitionOf(const Symbol *symbol) const {
        auto found = definitionOf_.find(symbol);
        return found == definitionOf_.end() ? -1 : found->second;
    }

    // A type may name things at several levels: in sequence<sequence<A, N>, 8> the recursion goes
    // through the element types to A, and the bound N is resolved as an expression in the same
    // scope.
    void resolveType(const TypeSpec &type, Scope *scope) {
        if (type.kind == TypeSpec::Kind::named) resolve(type.name, scope);
        if (type.element) resolveType(*type.element, scope);
        if (type.bound) resolveExpression(*type.bound, scope);
    }

    // Expressions nest without bound: walked with a stack of their own.
    void resolveExpression(const Expression &expression, Scope *scope) {
        std::vector<const Expression *> pending{&expression};
        while (!pending.empty()) {
            const Expression *next = pending.back();
            pending.pop_back();
            if (next->kind == Expression::Kind::name) resolve(next->name, scope);
            // The right operand goes on the stack first, so that the left one comes off first. For
            // a + b * c the names are resolved in the order a, b, c, as they are written.
            if (next->right) pending.push_back(next->right.get());
            if (next->left) pending.push_back(next->left.get());
        }
    }

    void resolveDeclarator(const Declarator &declarator, Scope *scope) {
        for (const ExpressionPtr &bound : declarator.arrayBounds)
            if (bound) resolveExpression(*bound, scope);
    }

    // ---- Declarations --------------------------------------------------------------------

    void walkDeclarations(const List<DeclarationPtr> &declarations, Scope *scope, int container,
                          InterfaceInfo *interface) {
        // The order of the list carries meaning: each declaration enters its names before the next
        // one is walked, so a name can find what stands before it but not what comes after.
        for (const DeclarationPtr &declaration : declarations)
            if (declaration) walkDeclaration(*declaration, scope, container, interface);
    }

    // `container` is the definition the new one belongs to, -1 at the top level. `interface` is
    // set while the body of an interface is walked and null elsewhere. Scope and container are
    // separate, because a module that is opened again has one scope but a definition for each
    // opening.
    void walkDeclaration(const Declaration &declaration, Scope *scope, int container,
                         InterfaceInfo *interface) {
        using Kind = Declaration::Kind;
        switch (declaration.kind) {
        case Kind::module:
            walkModule(declaration, scope, container);
            break;
        case Kind::forwardInterface: {
            int definition =
                define(DefinitionKind::interface, declaration.name, declaration.location, container,
                       "interface " + declaration.name);
            // A forward declaration of a name already known as an interface is tied to the earlier
            // definition, so both share their references. If the name is taken by another kind of
            // thing, the new definition stays on its own and the name is not declared again.
            auto found = scope->names.find(declaration.name);
            if (found != scope->names.end()) {
                int earlier = definitionOf(found->second);
                if (earlier >= 0 && definitions()[static_cast<std::size_t>(earlier)].kind ==
                                        DefinitionKind::interface)
                    sameAs(definition, earlier);
                break;
            }
            declare(scope, Symbol::Kind::forwardInterface, declaration.name, declaration.location,
                    definition);
            break;
        }
        case Kind::interface:
            walkInterface(declaration, scope, container);
            break;
        case Kind::typedefDecl: {
            // The type is resolved before any of the new names is declared, so it cannot mean one
            // of them. Each declarator becomes a definition with a text of its own: typedef long
            // A, B[4] gives "typedef long A" and "typedef long B[4]".
            if (declaration.type) resolveType(*declaration.type, scope);
            std::string type = declaration.type ? typeText(*declaration.type) : "";
            for (const Declarator &declarator : declaration.declarators) {
                resolveDeclarator(declarator, scope);
                int definition = define(
                    DefinitionKind::typeDefinition, declarator.name, declarator.location, container,
                    "typedef " + type + " " + declarator.name + boundsText(declarator));
                declare(scope, Symbol::Kind::typeDefinition, declarator.name, declarator.location,
                        definition);
            }
            break;
        }
        case Kind::structDecl:
        case Kind::exceptionDecl:
        case Kind::unionDecl:
            walkAggregate(declaration, scope, container);
            break;
        case Kind::enumDecl: {
            std::string list;
            for (std::size_t i = 0; i < declaration.enumerators.size(); ++i)
                list += (i ? ", " : "") + declaration.enumerators[i];
            int definition =
                define(DefinitionKind::enumeration, declaration.name, declaration.location,
                       container, "enum " + declaration.name + " { " + list + " }");
            declare(scope, Symbol::Kind::typeDefinition, declaration.name, declaration.location,
                    definition);
            for (std::size_t i = 0; i < declaration.enumerators.size(); ++i) {
                const std::string &name = declaration.enumerators[i];
                // If the list of locations is shorter than the list of names, the enum's own
                // location stands in. placeOf() then compares the text there with the enumerator's
                // name and gives a place of length 0 when they differ.
                const front::SourceLocation &location = i < declaration.enumeratorLocations.size()
                                                            ? declaration.enumeratorLocations[i]
                                                            : declaration.location;
                // Enumerators are names of the enclosing scope, but
                // belong to their enum in the outline.
                int enumerator = define(DefinitionKind::enumerator, name, location, definition,
                                        "enumerator " + name + " = " + std::to_string(i));
                declare(scope, Symbol::Kind::enumerator, name, location, enumerator);
            }
            break;
        }
        case Kind::constDecl: {
            // Type and value are resolved before the name is declared, so a constant's value
            // cannot refer to the constant itself.
            if (declaration.type) resolveType(*declaration.type, scope);
            if (declaration.value) resolveExpression(*declaration.value, scope);
            int definition =
                define(DefinitionKind::constant, declaration.name, declaration.location, container,
                       "const " + (declaration.type ? typeText(*declaration.type) : "") + " " +
                           declaration.name + " = " +
                           (declaration.value ? expressionText(*declaration.value) : ""));
            declare(scope, Symbol::Kind::constant, declaration.name, declaration.location,
                    definition);
            break;
        }
        case Kind::operation:
        case Kind::attribute:
            // Operations and attributes need the method tables of an interface; outside an
            // interface's body they are left out of the index.
            if (interface) walkMember(declaration, *interface);
            break;
        case Kind::implementation:
            break;  // after the interface's body
        }
    }

    // Makes one definition stand for another; canonical() follows these links. A link must not
    // lead back to where it started, directly or through others. A target of -1 leaves the
    // definition standing for itself.
    void sameAs(int definition, int target) { index_.edit(definition).sameAs = target; }

    void walkModule(const Declaration &declaration, Scope *scope, int container) {
        // A module may be opened more than once. The second "module M { ... }" gets a definition
        // of its own, tied to the first, but its body is walked in the first one's scope, so it
        // sees the names declared there and adds to them.
        int definition = define(DefinitionKind::module, declaration.name, declaration.location,
                                container, "module " + declaration.name);
        Scope *body = nullptr;
        if (auto found = scope->names.find(declaration.name); found != scope->names.end()) {
            if (found->second->kind != Symbol::Kind::module)
                return;  // a clash: the compiler skips it
            body = found->second->scope;
            sameAs(definition, definitionOf(found->second));
        } else {
            // The name was just found to be free, so declare() returns a symbol here. The scope is
            // stored in it for two uses: looking up M::X and opening the module again.
            Symbol *symbol = declare(scope, Symbol::Kind::module, declaration.name,
                                     declaration.location, definition);
            symbol->scope = body = scopes_.newScope(scope, declaration.name);
        }
        walkDeclarations(declaration.body, body, definition, nullptr);
    }

    void walkAggregate(const Declaration &declaration, Scope *scope, int container) {
        using Kind = Declaration::Kind;
        bool isUnion = declaration.kind == Kind::unionDecl;
        DefinitionKind kind = isUnion                                   ? DefinitionKind::unionType
                              : declaration.kind == Kind::exceptionDecl ? DefinitionKind::exception
                                                                        : DefinitionKind::structure;
        std::string signature = (isUnion                                   ? "union "
                                 : declaration.kind == Kind::exceptionDecl ? "exception "
                                                                           : "struct ") +
                                declaration.name;
        if (isUnion && declaration.type) {
            resolveType(*declaration.type, scope);
            signature += " switch (" + typeText(*declaration.type) + ")";
        }
        int definition = define(kind, declaration.name, declaration.location, container, signature);
        // Members become definitions but not symbols, as an aggregate has no scope to look them up
        // in. Types, labels and array bounds are resolved in the enclosing scope; that is also
        // where enumerators are declared, so a case label can name one.
        for (const Member &member : declaration.members) {
            for (const ExpressionPtr &label : member.caseLabels)
                if (label) resolveExpression(*label, scope);
            if (member.type) resolveType(*member.type, scope);
            std::string type = member.type ? typeText(*member.type) : "";
            for (const Declarator &declarator : member.declarators) {
                resolveDeclarator(declarator, scope);
                define(DefinitionKind::member, declarator.name, declarator.location, definition,
                       type + " " + declarator.name + boundsText(declarator));
            }
        }
        // Declared after its members, as the compiler does: a member cannot
        // name its own struct.
        declare(scope,
                declaration.kind == Kind::exceptionDecl ? Symbol::Kind::exception
                                                        : Symbol::Kind::typeDefinition,
                declaration.name, declaration.location, definition);
    }

    // ---- Interfaces ------------------------------------------------------------------------

    void walkInterface(const Declaration &declaration, Scope *scope, int container) {
        // The steps depend on their order. Parents are resolved first, while the interface is not
        // yet in interfaceOf_; even "interface A; interface A : A" finds no parent in itself, so
        // the parent links cannot form a circle. Then the symbol and the scope are set up, so that
        // the body can name its own interface, and last come the members.
        std::string signature = "interface " + declaration.name;
        for (std::size_t i = 0; i < declaration.parents.size(); ++i)
            signature += (i ? ", " : " : ") + declaration.parents[i].text();
        int definition = define(DefinitionKind::interface, declaration.name, declaration.location,
                                container, signature);
        InterfaceInfo &info = interfaces_.emplace_back();
        info.definition = definition;
        for (const ScopedName &parentName : declaration.parents) {
            Symbol *parent = resolve(parentName, scope);
            // A parent counts if its name leads to an interface already defined. An unknown name,
            // a forward declaration or another kind of name is passed over, and so is a parent
            // named twice. The reference to the written name has been recorded by resolve() in any
            // case where it was found.
            auto found = parent ? interfaceOf_.find(parent) : interfaceOf_.end();
            if (found == interfaceOf_.end()) continue;
            if (std::find(info.parents.begin(), info.parents.end(), found->second) !=
                info.parents.end())
                continue;
            info.parents.push_back(found->second);
            info.parentNames.push_back(parentName.text());
        }

        Symbol *symbol = nullptr;
        if (auto found = scope->names.find(declaration.name); found != scope->names.end()) {
            // Defined after its forward declaration: the symbol now stands
            // here. Another kind of name is a clash, which the compiler
            // reports; the body is still indexed, under no name.
            if (found->second->kind == Symbol::Kind::forwardInterface) {
                // References made so far point at the forward declaration's definition, which now
                // leads on to this one; later ones come here directly through definitionOf_. With
                // two forward declarations numbered 0 and 1 and the body numbered 2, the links are
                // 1 to 0 and 0 to 2, so canonical() ends at 2 from each of them.
                symbol = found->second;
                sameAs(definitionOf(symbol), definition);
                symbol->kind = Symbol::Kind::interface;
                definitionOf_[symbol] = definition;
            }
        } else {
            symbol = declare(scope, Symbol::Kind::interface, declaration.name, declaration.location,
                             definition);
        }
        info.scope = scopes_.newScope(scope, declaration.name);
        // Lets names used in the body find the types and constants of the ancestors. Inherited
        // methods are found another way, by inheritedMethod().
        for (const InterfaceInfo *parent : info.parents) scopes_.inherit(info.scope, parent->scope);
        if (symbol) {
            symbol->scope = info.scope;
            interfaceOf_[symbol] = &info;
        }

        const Declaration *implementation = nullptr;
        for (const DeclarationPtr &member : declaration.body) {
            if (!member || member->kind != Declaration::Kind::implementation) continue;
            if (!implementation) implementation = member.get();
            for (const ImplementationItem &item : member->implementation)
                if (item.kind == ImplementationItem::Kind::targetModifiers)
                    for (const Modifier &modifier : item.modifiers)
                        if (modifier.name == "override") info.overrideTargets.insert(item.target);
        }
        // The body goes before the implementation section, because modifiers and the release order
        // name methods and attributes that must be in the tables by then. This holds wherever the
        // section stands in the body.
        walkDeclarations(declaration.body, info.scope, definition, &info);
        if (implementation) walkImplementation(*implementation, info);
    }

    // The first inherited method of the name, in the order the class lists
    // its inherited methods: parents in order, each parent's own methods
    // before its ancestors', each ancestor once.
    int inheritedMethod(const InterfaceInfo &info, const std::string &name) const {
        // methodsByName_ holds a method under the interface that introduced it, so a name no
        // interface introduced is answered at once. Otherwise the ancestors are searched depth
        // first with a stack. For D : B, C, where B and C both derive from A, the order is B, A,
        // C. Parents are pushed in reverse so that the first one is taken first.
        auto defined = methodsByName_.find(name);
        if (defined == methodsByName_.end()) return -1;
        std::set<const InterfaceInfo *> visited;
        std::vector<const InterfaceInfo *> pending(info.parents.rbegin(), info.parents.rend());
        while (!pending.empty()) {
            const InterfaceInfo *ancestor = pending.back();
            pending.pop_back();
            // An ancestor reached over two paths counts at its first visit.
            if (!visited.insert(ancestor).second) continue;
            for (auto [owner, method] : defined->second)
                if (owner == ancestor) return method;
            for (auto parent = ancestor->parents.rbegin(); parent != ancestor->parents.rend();
                 ++parent)
                pending.push_back(*parent);
        }
        return -1;
    }

    // A method the class declares: its own, or the inherited one it
    // declares again (reintroduced, or the override it also names).
    void declareMethod(InterfaceInfo &info, const std::string &name,
                       const front::SourceLocation &location, std::string signature, int container,
                       bool accessor) {
        int definition =
            define(DefinitionKind::method, name, location, container, std::move(signature));
        // No definition may be added while this reference is held: add() appends to a vector,
        // which may move its elements.
        Definition &made = index_.edit(definition);
        made.introducedBy = info.definition;
        // For an accessor the container is its attribute. The text shows "size" and not
        // "_get_size", so define() could not confirm the place, and the attribute's place is taken
        // over. finish() leaves accessors out of the occurrences, so that the cursor there finds
        // the attribute.
        made.accessor = accessor;
        // An accessor stands where its attribute's name does.
        if (accessor) made.place = definitions()[static_cast<std::size_t>(container)].place;
        if (info.methods.count(name)) return;  // declared twice: the first one counts
        // A redeclared method stands for the inherited one: uses of either are gathered under the
        // method the ancestor introduced. It is not added to methodOrder or methodsByName_, so
        // that the ancestor's entry remains the single one.
        if (int inherited = inheritedMethod(info, name); inherited >= 0) {
            made.sameAs = inherited;
            info.methods.emplace(name, inherited);
            return;
        }
        info.methods.emplace(name, definition);
        info.methodOrder.push_back(definition);
        // From here on, interfaces derived from this one find the method through
        // inheritedMethod().
        methodsByName_[name].emplace_back(&info, definition);
    }

    void walkMember(const Declaration &member, InterfaceInfo &info) {
        // Types, bounds and exceptions are resolved in the interface's scope, where inherited
        // names are visible too. They are resolved before the method is declared, but the method's
        // name goes into the method tables and not into the scope, so it does not hide a type of
        // the same name.
        if (member.kind == Declaration::Kind::operation) {
            if (member.type) resolveType(*member.type, info.scope);
            for (const Parameter &parameter : member.parameters) {
                if (parameter.type) resolveType(*parameter.type, info.scope);
                resolveDeclarator(parameter.declarator, info.scope);
            }
            for (const ScopedName &raised : member.raises) resolve(raised, info.scope);
            declareMethod(info, member.name, member.location, operationSignature(member),
                          info.definition, false);
            return;
        }
        if (member.type) resolveType(*member.type, info.scope);
        std::string type = member.type ? typeText(*member.type) : "";
        for (const Declarator &declarator : member.declarators) {
            const std::string &name = declarator.name;
            // An attribute makes up to three definitions. "attribute long size" gives the
            // attribute, "_get_size" and "_set_size"; with "readonly" there is no "_set_size". The
            // accessors have the attribute as their container, which is how placesOf() counts
            // their uses as uses of the attribute.
            int attribute = define(
                DefinitionKind::attribute, name, declarator.location, info.definition,
                std::string(member.readonly ? "readonly " : "") + "attribute " + type + " " + name);
            index_.edit(attribute).introducedBy = info.definition;
            info.attributes.emplace(name, attribute);
            declareMethod(info, "_get_" + name, declarator.location, type + " _get_" + name + "()",
                          attribute, true);
            if (!member.readonly)
                declareMethod(info, "_set_" + name, declarator.location,
                              "void _set_" + name + "(in " + type + " " + name + ")", attribute,
                              true);
            info.data.emplace(name, attribute);
        }
    }

    // ---- The implementation section ----------------------------------------------------

    void walkImplementation(const Declaration &implementation, InterfaceInfo &info) {
        using Kind = ImplementationItem::Kind;
        // Data first: modifiers and the release order name it wherever it stands.
        for (const ImplementationItem &item : implementation.implementation) {
            if (item.kind != Kind::data) continue;
            if (item.type) resolveType(*item.type, info.scope);
            std::string type = item.type ? typeText(*item.type) : "";
            for (const Declarator &declarator : item.declarators) {
                resolveDeclarator(declarator, info.scope);
                int data =
                    define(DefinitionKind::data, declarator.name, declarator.location,
                           info.definition, type + " " + declarator.name + boundsText(declarator));
                index_.edit(data).introducedBy = info.definition;
                // Data items are known by this table and not by the scope, so modifiers and the
                // release order can name them, but a type or an expression cannot.
                info.data.emplace(declarator.name, data);
            }
        }
        for (const ImplementationItem &item : implementation.implementation) {
            switch (item.kind) {
            case Kind::data:
            case Kind::passthru:
                break;
            case Kind::releaseOrder:
                for (const ReleaseOrderName &name : item.releaseOrder) {
                    // The class's own members are tried before inherited methods. If neither has
                    // the name, refer() drops the -1.
                    int named = memberNamed(info, name.name);
                    if (named < 0) named = inheritedMethod(info, name.name);
                    refer(placeOf(name.location, name.name), named);
                }
                break;
            case Kind::classModifier:
                modifierValue(item.modifier, info);
                break;
            case Kind::targetModifiers:
                targetModifiers(item, info);
                break;
            }
        }
    }

    // A method, attribute or data item of the class by name.
    int memberNamed(const InterfaceInfo &info, const std::string &name) const {
        // Methods come before attributes, and attributes before data, when a name is in more than
        // one table. A method entry may be an ancestor's definition, for a method the class
        // redeclares or overrides.
        if (auto found = info.methods.find(name); found != info.methods.end()) return found->second;
        if (auto found = info.attributes.find(name); found != info.attributes.end())
            return found->second;
        if (auto found = info.data.find(name); found != info.data.end()) return found->second;
        return -1;
    }

    void targetModifiers(const ImplementationItem &item, InterfaceInfo &info) {
        // The target of an override is an inherited method, so the class's own members and its
        // parents' names are not considered for it. Otherwise the target is tried as a member of
        // the class, then as a parent, then as an inherited method.
        bool overrides =
            std::any_of(item.modifiers.begin(), item.modifiers.end(),
                        [](const Modifier &modifier) { return modifier.name == "override"; });
        Place place = placeOf(item.location, item.target);
        for (const Modifier &modifier : item.modifiers) modifierValue(modifier, info);
        if (int named = overrides ? -1 : memberNamed(info, item.target); named >= 0) {
            refer(place, named);
            return;
        }
        if (!overrides) {
            for (std::size_t i = 0; i < info.parents.size(); ++i) {
                const Definition &parent =
                    definitions()[static_cast<std::size_t>(info.parents[i]->definition)];
                // A parent is accepted as it was written after the colon or by its plain name, so
                // for a parent given as M::A both M::A and A match. The two lists share their
                // positions.
                if (item.target == info.parentNames[i] || item.target == parent.name) {
                    refer(place, info.parents[i]->definition);
                    return;
                }
            }
        }
        int inherited = inheritedMethod(info, item.target);
        if (inherited < 0 && overrides) inherited = classObjectMethod(item.target);
        if (inherited < 0) return;
        // For "foo: override;" in B, derived from A which introduces foo, the reference leads to
        // A's foo and carries B as the overriding interface, which the hover text names. Entering
        // foo in B's methods lets later statements and a later lookup by name find it as a member
        // of B.
        refer(place, inherited, overrides ? info.definition : -1);
        if (overrides && !info.methods.count(item.target))
            info.methods.emplace(item.target, inherited);
    }

    // A new method of the class-object class, which an override that
    // carries "class" may name.
    int classObjectMethod(const std::string &name) {
        // The class is found by its name in the global scope, so the result is -1 unless the unit
        // has defined that interface before this point.
        Symbol *found = scopes_.lookupIn(scopes_.global(), front::classObjectClassName);
        auto interface = found ? interfaceOf_.find(found) : interfaceOf_.end();
        if (interface == interfaceOf_.end()) return -1;
        auto method = interface->second->methods.find(name);
        return method == interface->second->methods.end() ? -1 : method->second;
    }

    // A modifier whose value names an interface: the metaclass, the related
    // class, the class a method migrates from, the direct-init classes.
    void modifierValue(const Modifier &modifier, InterfaceInfo &info) {
        static const std::set<std::string, std::less<>> namingOne = {"metaclass", "relatedclass",
                                                                     "migrate"};
        bool one = namingOne.count(modifier.name) > 0;
        // Other modifiers, and those without a value, name no interface and are left alone.
        if (!modifier.value || (!one && modifier.name != "directinitclasses")) return;
        const TextDocument *source = sourceOf_(modifier.location.file);
        if (!source) return;
        // The modifier's location is the start of its own name, so the scanner passes that name
        // and the "=" to reach the value. If the text does not read that way, as when a macro made
        // it, nothing is referred to.
        TextScanner scanner(*source, modifier.location);
        scanner.skipIdentifier();
        if (!scanner.consume("=")) return;
        if (one) {
            // The value is a bare name here, as in "metaclass = M::Meta". The scanner already
            // stands before it, so the parts are read on from there and M and Meta each get a
            // reference.
            ScopedName name = scopedName(*modifier.value, modifier.location);
            resolve(name, info.scope, partPlacesAfter(scanner, name));
            return;
        }
        for (auto &[text, place] : scanner.quotedNames(modifier.location.file)) {
            ScopedName name = scopedName(
                text, {place.file, place.line, place.column, modifier.location.inMainFile});
            // Each part's place, within the quoted text.
            std::vector<Place> places;
            int column = place.column + (name.fromRoot ? 2 : 0);
            // A quoted name holds no blanks, so the places follow by adding lengths. For B::C at
            // column 20, B is at 20, and C is at 20 + 1 + 2 = 23, the 2 being the "::".
            for (const std::string &part : name.parts) {
                places.push_back({place.file, place.line, column, static_cast<int>(part.size())});
                column += static_cast<int>(part.size()) + 2;
            }
            resolve(name, info.scope, places);
        }
    }

    // Splits at "::" and copies the parts, so the result does not depend on the text passed in.
    // "A::B" gives the parts A and B; "::A" gives the one part A and sets fromRoot. An empty text
    // gives one empty part, not an empty list.
    static ScopedName scopedName(const std::string &text, const front::SourceLocation &location) {
        ScopedName name;
        name.location = location;
        std::string_view rest = text;
        if (rest.starts_with("::")) {
            name.fromRoot = true;
            rest.remove_prefix(2);
        }
        for (;;) {
            std::size_t end = rest.find("::");
            name.parts.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
        return name;
    }

    // All parts or none: on the first mismatch the list is empty, so that no part is given another
    // part's place. Blanks and comments around the "::" are accepted, since each step skips them.
    static std::vector<Place> partPlacesAfter(TextScanner &scanner, const ScopedName &name) {
        std::vector<Place> places;
        if (name.fromRoot && !scanner.consume("::")) return {};
        for (std::size_t i = 0; i < name.parts.size(); ++i) {
            Place place;
            if ((i > 0 && !scanner.consume("::")) ||
                !scanner.identifier(name.parts[i], name.location.file, place))
                return {};
            places.push_back(place);
        }
        return places;
    }
};

// The order of the occurrences: by file, then line, then column. Sorting and the binary search in
// nameAt() must use the same order. The length does not count, so two occurrences that start at
// one place are equal here.
bool placeBefore(const Place &a, const Place &b) {
    return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
}

}  // namespace

// Writes the type as IDL, inner types included: "string<20>", "sequence<long, 10>",
// "sequence<sequence<A>>". Names are given as written, not resolved. A sequence without an element
// type is written with that part left empty.
std::string typeText(const TypeSpec &type) {
    switch (type.kind) {
    case TypeSpec::Kind::basic:
        return std::string(type.basicName);
    case TypeSpec::Kind::string:
        return type.bound ? "string<" + expressionText(*type.bound) + ">" : "string";
    case TypeSpec::Kind::sequence:
        return "sequence<" + (type.element ? typeText(*type.element) : "") +
               (type.bound ? ", " + expressionText(*type.bound) : "") + ">";
    case TypeSpec::Kind::named:
        return type.name.text();
    }
    return "";
}

// ---- SymbolIndex ---------------------------------------------------------------------------

int SymbolIndex::add(Definition definition) {
    // The position in the vector is the definition's number. Containers, references and links
    // store such numbers, so definitions must not be removed or reordered afterwards.
    definitions_.push_back(std::move(definition));
    return static_cast<int>(definitions_.size()) - 1;
}

void SymbolIndex::addReference(Reference reference) { references_.push_back(reference); }

void SymbolIndex::addInterfaceMethods(int interface, std::vector<int> parents,
                                      std::vector<int> methods) {
    interfaces_.push_back({interface, std::move(parents), std::move(methods)});
}

void SymbolIndex::finish() {
    // Merges declarations and references into one sorted list, for lookup by position. A reference
    // number of -1 marks a declaration. Places of length 0 are left out, as are accessors, which
    // would stand on top of their attribute.
    occurrences_.reserve(definitions_.size() + references_.size());
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        const Definition &definition = definitions_[i];
        if (definition.place.length > 0 && !definition.accessor)
            occurrences_.push_back({definition.place, static_cast<int>(i), -1});
    }
    for (std::size_t i = 0; i < references_.size(); ++i)
        occurrences_.push_back(
            {references_[i].place, references_[i].definition, static_cast<int>(i)});
    // The sort is stable, so for occurrences at one place the order of adding is kept, with
    // declarations ahead of references.
    std::stable_sort(
        occurrences_.begin(), occurrences_.end(),
        [](const Occurrence &a, const Occurrence &b) { return placeBefore(a.place, b.place); });
}

// Goes from the definition outwards and puts each container's name in front. It follows containers
// and not scopes, so an enumerator red of Color comes out as "Color::red", although it is declared
// in the scope around the enum.
std::string SymbolIndex::scopedNameOf(int definition) const {
    std::string name;
    // Containers nest as deep as declarations do (256 levels).
    for (int at = definition; at >= 0; at = definitions_[static_cast<std::size_t>(at)].container)
        name = definitions_[static_cast<std::size_t>(at)].name + (name.empty() ? "" : "::" + name);
    return name;
}

// Callers compare and show definitions by this number, so that a forward declaration, a reopened
// module or a redeclared method counts as one thing with its counterpart. -1 is returned
// unchanged.
int SymbolIndex::canonical(int definition) const {
    // sameAs points at an earlier or a later definition, never round: a
    // bound keeps a fault from looping.
    for (std::size_t steps = 0; definition >= 0 && steps < definitions_.size(); ++steps) {
        int next = definitions_[static_cast<std::size_t>(definition)].sameAs;
        if (next < 0) break;
        definition = next;
    }
    return definition;
}

NameAt SymbolIndex::nameAt(const char *file, int line, int column) const {
    Place probe{file, line, column + 1, 0};
    auto after = std::upper_bound(
        occurrences_.begin(), occurrences_.end(), probe,
        [](const Place &place, const Occurrence &o) { return placeBefore(place, o.place); });
    // The occurrence that starts last at or before the column; a name
    // ends just after its last byte (the cursor may stand there).
    while (after != occurrences_.begin()) {
        const Occurrence &occurrence = *--after;
        // The neighbour in the sorted list may belong to another line or file, in which case no
        // name is there.
        if (occurrence.place.file != file || occurrence.place.line != line) break;
        if (column <= occurrence.place.column + occurrence.place.length) {
            const Reference *reference =
                occurrence.reference >= 0
                    ? &references_[static_cast<std::size_t>(occurrence.reference)]
                    : nullptr;
            // The definition is given in its final form, while the reference and the place are
            // those of the occurrence itself. The reference is null on a declaration; otherwise it
            // points into references_, so it is valid as long as the index stays in place.
            return {canonical(occurrence.definition), reference, occurrence.place};
        }
        break;
    }
    return {};
}

std::vector<Place> SymbolIndex::placesOf(int definition, bool withDeclarations) const {
    // Both sides of the comparison go through canonical(), so it does not matter which of several
    // declarations the caller started from. For a definition of -1 nothing matches and the list is
    // empty.
    definition = canonical(definition);
    // An attribute is named by its accessors too.
    auto standsFor = [&](int other) {
        other = canonical(other);
        if (other == definition) return true;
        const Definition &named = definitions_[static_cast<std::size_t>(other)];
        return named.accessor && named.container == definition;
    };
    std::vector<Place> places;
    for (const Occurrence &occurrence : occurrences_) {
        if (!standsFor(occurrence.definition)) continue;
        // Without declarations, the forward declarations and the definition itself are left out
        // and uses remain. The result is in the order of the sorted occurrences.
        if (occurrence.reference < 0 && !withDeclarations) continue;
        places.push_back(occurrence.place);
    }
    return places;
}

std::vector<TypeName> SymbolIndex::typeNames() const {
    std::vector<TypeName> names;
    for (const Definition &definition : definitions_) {
        switch (definition.kind) {
        case DefinitionKind::interface:
        case DefinitionKind::typeDefinition:
        case DefinitionKind::structure:
        case DefinitionKind::unionType:
        case DefinitionKind::enumeration:
        case DefinitionKind::exception:
            // A definition that stands for another is skipped, so an interface with forward
            // declarations and a body is listed once. One that was only forward declared is listed
            // too, by its first declaration. The number is worked out from the element's address,
            // which needs the loop variable to be a reference into the vector.
            if (definition.sameAs < 0)
                names.push_back({definition.name,
                                 scopedNameOf(static_cast<int>(&definition - definitions_.data())),
                                 definition.kind});
            break;
        default:
            break;
        }
    }
    return names;
}

// Walks the ancestors in the same order as IndexBuilder::inheritedMethod(): the interface's own
// methods, then its first parent's with that parent's ancestors, then the next parent's. An
// interface visited twice adds nothing the second time. The result is empty when no interface of
// that name has been defined.
std::vector<int> SymbolIndex::methodsOf(const std::string &scopedInterfaceName) const {
    std::vector<int> methods;
    std::set<std::string, std::less<>> names;
    std::set<int> visited;
    std::vector<int> pending;
    for (const InterfaceMethods &interface : interfaces_)
        if (scopedNameOf(interface.interface) == scopedInterfaceName)
            pending.push_back(interface.interface);
    // Clashing declarations can give several interfaces the same scoped name; the first one in the
    // unit is taken, as with declared names elsewhere.
    if (pending.size() > 1) pending.resize(1);
    while (!pending.empty()) {
        int next = pending.back();
        pending.pop_back();
        if (!visited.insert(next).second) continue;
        auto found = std::find_if(
            interfaces_.begin(), interfaces_.end(),
            [&](const InterfaceMethods &interface) { return interface.interface == next; });
        if (found == interfaces_.end()) continue;
        // The first method of a name wins, so one introduced in a nearer interface hides another
        // of the same name further on in the walk.
        for (int method : found->methods)
            if (names.insert(definitions_[static_cast<std::size_t>(method)].name).second)
                methods.push_back(method);
        for (auto parent = found->parents.rbegin(); parent != found->parents.rend(); ++parent)
            pending.push_back(*parent);
    }
    return methods;
}

// Markdown: the signature in a code block, then a line on where the name belongs. Since
// canonical() comes first, a forward declaration shows its interface with the parents. A method
// used in an override reads "Introduced by `A`; overridden by `B`.", where `overriddenIn` comes
// from the reference under the cursor.
std::string SymbolIndex::hoverText(int definition, int overriddenIn) const {
    definition = canonical(definition);
    if (definition < 0) return "";
    const Definition &shown = definitions_[static_cast<std::size_t>(definition)];
    std::string text = "```idl\n" + shown.signature + "\n```";
    auto nameOf = [&](int index) { return "`" + scopedNameOf(index) + "`"; };
    switch (shown.kind) {
    case DefinitionKind::method:
    case DefinitionKind::attribute:
        if (shown.introducedBy >= 0) text += "\n\nIntroduced by " + nameOf(shown.introducedBy);
        if (overriddenIn >= 0) text += "; overridden by " + nameOf(overriddenIn);
        text += ".";
        break;
    case DefinitionKind::data:
        if (shown.container >= 0) text += "\n\nInstance data of " + nameOf(shown.container) + ".";
        break;
    case DefinitionKind::member:
    case DefinitionKind::enumerator:
        if (shown.container >= 0) text += "\n\nMember of " + nameOf(shown.container) + ".";
        break;
    default:
        // At the top level the scoped name equals the plain one, which the signature already
        // shows, so the extra line is given for nested definitions.
        if (shown.container >= 0) text += "\n\n`" + scopedNameOf(definition) + "`";
        break;
    }
    return text;
}

// A new builder for each unit, so nothing carries over from one check to the next. `sourceOf` is
// used during this call and may return null for a file; names there are then placed by the tree's
// locations alone.
SymbolIndex indexUnit(const TranslationUnit &unit, const SourceLookup &sourceOf) {
    return IndexBuilder(sourceOf).build(unit);
}

}  // namespace vekc::lsp
