// Written types resolved: TypeResolver turns the type a declaration writes
// into its layout, asking the scopes what a name stands for and the
// constant evaluator for the bounds.
#pragma once

#include <optional>
#include <string>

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

    // The type written; nullopt when it is in error (reported).
    std::optional<TypeInfo> resolve(const syntax::TypeSpec &typeSpec, Scope *scope);
    // The type of a declarator: the type itself, or an array of it; the
    // array bounds ("[2][3]") are appended to bounds.
    std::optional<TypeInfo> declared(const TypeInfo &type, const syntax::Declarator &declarator,
                                     Scope *scope, std::string *bounds);

private:
    Scopes &scopes_;
    ConstantEvaluator &constants_;
    CDeclarations *declarations_;  // gets each sequence type met, or null
};

}  // namespace vekc::front
