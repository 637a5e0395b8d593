// Written types resolved: TypeResolver turns the type a declaration writes
// into its layout, asking the scopes what a name stands for and the
// constant evaluator for the bounds.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "compiler/frontend/type_layout.h"

namespace vekc::front {

class CDeclarations;
class ConstantEvaluator;
class Scopes;
struct Scope;

class TypeResolver {
public:
    TypeResolver(Scopes &scopes, ConstantEvaluator &constants,
                 CDeclarations *declarations = nullptr)
        : scopes_(scopes), constants_(constants), declarations_(declarations) {}
    TypeResolver(const TypeResolver &) = delete;
    TypeResolver &operator=(const TypeResolver &) = delete;

    // The type written; null when it is in error (reported). A type is
    // made once and lasts as long as the resolver (a named type is its
    // symbol's), so a type used by many declarations is neither copied
    // nor formed again, and its record is made once (typeHandle).
    const TypeInfo *resolve(const syntax::TypeSpec &typeSpec, Scope *scope);
    // The type of a declarator: the type itself, or an array of it; the
    // array bounds ("[2][3]") are appended to bounds.
    const TypeInfo *declared(const TypeInfo &type, const syntax::Declarator &declarator,
                             Scope *scope, std::string *bounds);
    // A basic type by its IDL name ("unsigned long").
    const TypeInfo &basic(std::string_view name);

private:
    Scopes &scopes_;
    ConstantEvaluator &constants_;
    CDeclarations *declarations_;  // gets each sequence type met, or null

    struct Sequence {
        TypeInfo type;
        bool declared = false;  // its C declaration is recorded
    };
    // Each kept by a key of what makes it (sequenceKey, arrayKey).
    std::deque<std::pair<std::string, TypeInfo>> basics_;
    std::unordered_map<std::string, Sequence> sequences_;
    std::unordered_map<std::string, TypeInfo> arrays_;
    std::string key_;  // formed per use, kept so forming allocates once
    TypeInfo string_;
};

}  // namespace vekc::front
