// The resolution of written types.
#include "compiler/frontend/type_resolver.h"

#include <climits>

#include "compiler/frontend/c_declarations.h"
#include "compiler/frontend/constant_evaluator.h"
#include "compiler/frontend/report.h"
#include "compiler/frontend/scopes.h"

namespace vekc::front {

using namespace syntax;

std::optional<TypeInfo> TypeResolver::resolve(const TypeSpec &typeSpec, Scope *scope) {
    switch (typeSpec.kind) {
    case TypeSpec::Kind::basic:
        return basicType(typeSpec.basicName);
    case TypeSpec::Kind::string: {
        if (typeSpec.bound && !constants_.positiveBound(*typeSpec.bound, scope, "string"))
            return std::nullopt;
        TypeInfo type;
        type.text = type.id = type.shape = "string";
        type.kind = typeString;
        return type;
    }
    case TypeSpec::Kind::sequence: {
        auto element = resolve(*typeSpec.element, scope);
        if (!element) return std::nullopt;
        if (typeSpec.bound && !constants_.positiveBound(*typeSpec.bound, scope, "sequence"))
            return std::nullopt;
        TypeInfo type;
        type.text = type.id = "_IDL_SEQUENCE_" + element->id;
        type.kind = typeSequence;
        type.shape = "sequence<" + element->shape + ">";
        type.size = 12;  // maximum, length, buffer
        type.inByPointer = true;
        if (declarations_) declarations_->sequence(typeSpec.location, type, *element);
        return type;
    }
    case TypeSpec::Kind::named: {
        Symbol *symbol = scopes_.resolve(typeSpec.name, scope);
        if (!symbol) return std::nullopt;
        if (symbol->kind != Symbol::Kind::interface &&
            symbol->kind != Symbol::Kind::forwardInterface &&
            symbol->kind != Symbol::Kind::typeDefinition) {
            reportError(typeSpec.name.location, diag::not_a_type, {typeSpec.name.text()});
            return std::nullopt;
        }
        return symbol->type;
    }
    }
    return std::nullopt;
}

std::optional<TypeInfo> TypeResolver::declared(const TypeInfo &type, const Declarator &declarator,
                                               Scope *scope, std::string *bounds) {
    TypeInfo result = type;
    if (declarator.arrayBounds.empty()) return result;
    long long size = type.size;
    for (const ExpressionPtr &bound : declarator.arrayBounds) {
        auto value = constants_.positiveBound(*bound, scope, declarator.name);
        if (!value) return std::nullopt;
        if (__builtin_mul_overflow(size, *value, &size) || size > INT_MAX) {
            reportError(bound->location, diag::bad_constant_expression,
                        {"array \"" + declarator.name + "\" is too large"});
            return std::nullopt;
        }
        *bounds += "[" + std::to_string(*value) + "]";
    }
    result.text = type.text + *bounds;
    result.shape = type.shape + *bounds;
    result.kind = typeArray;
    result.size = static_cast<int>(size);
    result.inByPointer = false;
    result.object = false;
    return result;
}

}  // namespace vekc::front
