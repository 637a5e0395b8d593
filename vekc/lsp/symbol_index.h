// What the names of a translation unit stand for: every declaration (the
// definitions) and every name that refers to one (the references), with
// the places they are written. Built from the syntax tree, with the front
// end's own scopes and name lookup, before the tree builder takes the
// tree; it serves go to definition, find references, hover, the document
// symbols and the type names that completion offers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "lsp/text_document.h"

namespace vekc::lsp {

// A name as written: its file (a path interned by the front end, which
// lives as long as the program), 1-based line, 1-based byte column and
// length in bytes.
struct Place {
    const char *file = "";
    int line = 0;
    int column = 0;
    int length = 0;
};

enum class DefinitionKind {
    module,
    interface,
    typeDefinition,  // typedef
    structure,
    unionType,
    enumeration,
    enumerator,
    exception,
    constant,
    method,  // an operation, or an accessor an attribute makes
    attribute,
    member,  // of a struct, union or exception
    data,    // an instance data item of an implementation section
};

struct Definition {
    DefinitionKind kind = DefinitionKind::module;
    std::string name;
    Place place;
    // The IDL text that hover shows: "long sayHi(in long times)",
    // "struct Point", "typedef sequence<Point> Outline".
    std::string signature;
    int container = -1;     // the enclosing definition (module, interface, struct, enum)
    int introducedBy = -1;  // methods and attributes: the interface that declares them
    // A reopened module, an interface defined after its forward
    // declaration, a method declared again: the definition it stands for.
    int sameAs = -1;
    bool inMainFile = false;
    // The accessors of an attribute are methods without a place of their
    // own: they are not document symbols.
    bool accessor = false;
};

struct Reference {
    Place place;
    int definition = -1;
    // An override names the method it overrides: the class that overrides
    // it, for hover.
    int overriddenIn = -1;
};

// A type name completion may offer: the name as declared and the scoped
// name that reaches it from anywhere.
struct TypeName {
    std::string name;
    std::string scopedName;
    DefinitionKind kind;
};

// Where a name stands at a position: the definition it refers to (or
// declares) and the reference there, when it is one.
struct NameAt {
    int definition = -1;
    const Reference *reference = nullptr;
    Place place;
};

class SymbolIndex {
public:
    const std::vector<Definition> &definitions() const { return definitions_; }
    const std::vector<Reference> &references() const { return references_; }

    // Geometry::Shape::moveTo: the names of the definition's containers
    // and its own.
    std::string scopedNameOf(int definition) const;
    // The definition a definition stands for (following sameAs).
    int canonical(int definition) const;
    // The name written at a 1-based line and byte column of a file.
    NameAt nameAt(const char *file, int line, int column) const;
    // The places of every name standing for the definition: its
    // declarations (when asked) and its references, in order of place.
    std::vector<Place> placesOf(int definition, bool withDeclarations) const;
    // The type names declared anywhere in the unit, base definitions too.
    std::vector<TypeName> typeNames() const;
    // The methods an interface may name in its implementation section:
    // its own and its ancestors', each name once, its own first.
    std::vector<int> methodsOf(const std::string &scopedInterfaceName) const;

    // The text hover shows for a definition, as Markdown; `overriddenIn`
    // the class whose override names it, or -1.
    std::string hoverText(int definition, int overriddenIn) const;

    // Called by the builder.
    int add(Definition definition);
    Definition &edit(int definition) { return definitions_[static_cast<std::size_t>(definition)]; }
    void addReference(Reference reference);
    void addInterfaceMethods(int interface, std::vector<int> parents, std::vector<int> methods);
    void finish();  // sorts the places for nameAt

private:
    struct Occurrence {
        Place place;
        int definition;
        int reference;  // index into references_, or -1 for a declaration
    };
    struct InterfaceMethods {
        int interface;
        std::vector<int> parents;
        std::vector<int> methods;
    };
    std::vector<Definition> definitions_;
    std::vector<Reference> references_;
    std::vector<Occurrence> occurrences_;  // sorted by place
    std::vector<InterfaceMethods> interfaces_;
};

// The text of a file the unit was read from (null when it cannot be
// read): the places inside scoped names and modifier values are found in it.
using SourceLookup = std::function<const TextDocument *(const char *file)>;

SymbolIndex indexUnit(const front::syntax::TranslationUnit &unit, const SourceLookup &sourceOf);

// The IDL text of a written type: "sequence<Point, 4>", "unsigned long".
std::string typeText(const front::syntax::TypeSpec &type);

}  // namespace vekc::lsp
