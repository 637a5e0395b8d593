// What a release of an IDL file promises its clients: for each class, the
// facts a compiled or recompiling client depends on, with the place in the
// source where each is written. The facts are taken from one compilation
// (its syntax tree for the places, its records for the rest) and outlive
// it, so that two releases, compiled one after the other, can be compared.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "vekc_records.h"

namespace vekc::compat {

struct Place {
    std::string file;
    int line = 0;
    int column = 0;
};

// A type as its C text names it and as a compiled client sees it.
struct TypeFacts {
    std::string text;
    std::string shape;
};

struct ArgumentFacts {
    std::string name;
    int mode = 1;  // 1 in, 2 out, 3 inout
    TypeFacts type;
    Place place;
};

struct MethodFacts {
    std::string name;
    std::string kind;       // "static", "nonstatic" or "procedure", "class ..." in the metaclass
    std::string callStyle;  // the modifiers that change how a call is made, comma-separated
    TypeFacts returnType;
    std::vector<ArgumentFacts> arguments;
    std::string implicitArguments;  // ",ev,ctx"
    std::string attribute;          // the attribute it accesses, or empty
    Place place;
};

struct AttributeFacts {
    std::string name;
    bool readonly = false;
    TypeFacts type;
    Place place;
};

struct DataFacts {
    std::string name;
    TypeFacts type;
    bool visible = false;  // "public": clients see it
    Place place;
};

struct ModifierFacts {
    std::string value;  // "" when given without a value
    Place place;
};

// One name of a release order, and where it is written.
struct Slot {
    std::string name;
    Place place;
};

struct ClassFacts {
    std::string name;  // scoped: "Shapes::Square"
    bool inMainFile = false;
    Place place;
    std::vector<std::string> parents;  // scoped, in declaration order
    Place parentsPlace;
    std::string metaclass;  // the explicit metaclass, scoped, or empty
    // The release order of the class's pass (0) and of its metaclass pass
    // (1): the release-order names, then the new methods it leaves out.
    std::vector<Slot> slots[2];
    Place releaseOrderPlace;                     // the releaseorder statement, or the class
    std::map<std::string, MethodFacts> methods;  // the new methods, by name
    std::map<std::string, AttributeFacts> attributes;
    std::vector<DataFacts> data;                     // instance data in layout order
    std::map<std::string, ModifierFacts> modifiers;  // class modifiers the rules read
};

struct ReleaseFacts {
    std::string mainFile;
    std::vector<ClassFacts> classes;           // in the order made
    std::map<std::string, size_t> classIndex;  // by scoped name
    const ClassFacts *find(const std::string &name) const;
};

// Where each declaration of a translation unit is written, by class;
// collected before the tree builder releases the tree.
struct SyntaxPlaces {
    struct OfClass {
        Place place;
        bool inMainFile = false;
        Place parents;
        std::map<std::string, Place> members;                  // operations, attributes, data items
        std::map<std::string, std::vector<Place>> parameters;  // by operation
        std::map<std::string, bool> attributeReadonly;
        std::map<std::string, Place> releaseOrderNames;
        std::optional<Place> releaseOrder;
        std::map<std::string, Place> classModifiers;
    };
    std::map<std::string, OfClass> classes;  // by scoped name
};

// Turns a file name of the compilation into the name reports give it.
using FileNamer = std::function<std::string(const std::string &)>;

SyntaxPlaces collectPlaces(const front::syntax::TranslationUnit &unit, const FileNamer &fileName);

// The facts of every class of the compilation, once its records are built.
ReleaseFacts collectFacts(const std::string &mainFile, const SyntaxPlaces &places,
                          const FileNamer &fileName);

}  // namespace vekc::compat
