// The syntax tree: what the IDL text says, before any name is resolved.
// The parser makes it; the tree builder reads it and makes the records.
//
// Who owns the nodes: each node held by pointer, and each list's block, is
// owned by the one pointer or list that holds it, as with std::unique_ptr.
// Their memory comes from the parser's NodeArena in blocks that go back to
// the heap when the last thing in them is freed: the tree builder frees the
// tree about in the order it was made, one declaration at a time, so the
// tree and the records are not held whole together, and a reader that keeps
// the tree keeps only its nodes, not the arena.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/syntax_list.h"
#include "compiler/frontend/token.h"

namespace vekc::front::syntax {

// A possibly scoped name: A, A::B, ::A::B.
struct ScopedName {
    List<std::string> parts;
    bool fromRoot = false;  // written with a leading "::"
    SourceLocation location;

    std::string text() const;  // "A::B", "::A::B"
};

// ---- Constant expressions ----------------------------------------------------

struct Expression {
    Expression() = default;
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;
    // A chain of a million operators is a tree a million deep: its nodes are
    // released one at a time, not by a recursion as deep as the tree.
    ~Expression();

    enum class Kind { integer, floating, string, character, boolean, name, unary, binary };
    Kind kind = Kind::integer;
    std::string text;                 // literal text (string values resolved), or operator
    ScopedName name;                  // Kind::name
    NodePtr<Expression> left, right;  // unary uses left
    SourceLocation location;
};
using ExpressionPtr = NodePtr<Expression>;

// The level of a binary operator, loosest first: | ^ & (<< >>) (+ -) (* / %)
// are 1 to 6; any other text is 0.
int binaryPrecedence(std::string_view op);

// ---- Types -------------------------------------------------------------------

struct TypeSpec {
    enum class Kind {
        basic,  // short, long, long long, unsigned ..., float, double, char, boolean, octet, any, void
        string,    // string, string<N>
        sequence,  // sequence<T>, sequence<T, N>
        named,     // a scoped name: interface, struct, union, enum, typedef, exception
    };
    Kind kind = Kind::basic;
    std::string_view
        basicName;        // Kind::basic: "long", "unsigned long long", "void", ... (static texts)
    ExpressionPtr bound;  // string<N>, sequence<T, N>
    NodePtr<TypeSpec> element;  // Kind::sequence
    ScopedName name;            // Kind::named
    SourceLocation location;
};
using TypePtr = NodePtr<TypeSpec>;

struct Declarator {
    std::string name;
    List<ExpressionPtr> arrayBounds;  // a[3][4]
    SourceLocation location;
};

// A struct, union or exception member: one type and its declarators.
struct Member {
    TypePtr type;
    List<Declarator> declarators;
    List<ExpressionPtr> caseLabels;  // union members: the labels (empty for default)
    bool isDefaultCase = false;
    SourceLocation location;
};

// ---- Operations and attributes -------------------------------------------------

// The values are the records' argument modes.
enum class ParameterMode { in = 1, out = 2, inout = 3 };

// The keyword a mode is written with; an unknown mode reads as "in".
inline const char *parameterModeKeyword(ParameterMode mode) {
    switch (mode) {
    case ParameterMode::out:
        return "out";
    case ParameterMode::inout:
        return "inout";
    default:
        return "in";
    }
}

struct Parameter {
    ParameterMode mode = ParameterMode::in;
    TypePtr type;
    Declarator declarator;
    SourceLocation location;
};

// ---- The implementation section --------------------------------------------------

// A modifier value: identifier, scoped name, number or string literal(s).
struct Modifier {
    std::string name;
    std::optional<std::string> value;  // none: written without a value
    SourceLocation location;
};

struct ReleaseOrderName {
    std::string name;
    SourceLocation location;
};

struct ImplementationItem {
    enum class Kind {
        releaseOrder,     // releaseorder: a, b;
        classModifier,    // name = value;  name;
        targetModifiers,  // target: mod, mod = value;
        passthru,         // passthru C_xih = "text";
        data,             // long count;
    };
    Kind kind = Kind::classModifier;
    List<ReleaseOrderName> releaseOrder;
    Modifier modifier;         // classModifier
    std::string target;        // targetModifiers
    List<Modifier> modifiers;  // targetModifiers
    std::string passthruKey;   // passthru: C_xih, C_xih_after, C_ih, C_ih_after
    std::string passthruText;
    TypePtr type;                  // data
    List<Declarator> declarators;  // data
    SourceLocation location;
};

// ---- Declarations ------------------------------------------------------------------

struct Declaration;
using DeclarationPtr = NodePtr<Declaration>;

struct Declaration {
    enum class Kind {
        module,
        interface,         // with a body
        forwardInterface,  // interface A;
        typedefDecl,
        structDecl,
        unionDecl,
        enumDecl,
        constDecl,
        exceptionDecl,
        operation,
        attribute,
        implementation,
    };
    Kind kind = Kind::module;
    std::string
        name;  // empty for typedef (its declarators), attribute (its declarators), implementation
    SourceLocation location;

    List<DeclarationPtr> body;  // module, interface

    List<ScopedName> parents;  // interface

    TypePtr type;                   // typedef, const, operation (return), attribute, union (switch)
    List<Declarator> declarators;   // typedef, attribute
    List<Member> members;           // struct, union, exception
    List<std::string> enumerators;  // enum
    List<SourceLocation> enumeratorLocations;
    ExpressionPtr value;  // const

    bool oneway = false;         // operation
    List<Parameter> parameters;  // operation
    List<ScopedName> raises;     // operation
    List<std::string> context;   // operation
    bool hasContext = false;
    bool readonly = false;  // attribute

    List<ImplementationItem> implementation;  // implementation
};

// The whole input: the declarations of every file read, in order.
struct TranslationUnit {
    List<DeclarationPtr> declarations;
};

}  // namespace vekc::front::syntax
