// Constant evaluation: the integer value of a constant expression, as
// constants, case labels and bounds need it. Every fault (an overflow, a
// division by zero, a name that is no integer constant) is reported and
// gives no value.
#pragma once

#include <optional>
#include <string>

#include "compiler/frontend/syntax.h"

namespace vekc::front {

class Scopes;
struct Scope;
struct TypeInfo;

// A constant declaration's value: an integral or enum constant's, or a
// floating-point constant's where its expression gives one.
struct ConstantValue {
    std::optional<long long> integer;
    std::optional<long double> floating;
};

class ConstantEvaluator {
public:
    explicit ConstantEvaluator(Scopes &scopes) : scopes_(scopes) {}

    std::optional<long long> evaluate(const syntax::Expression &expression, Scope *scope);
    // A bound of a string, sequence or array: a positive integer; what
    // names the bounded thing in the report.
    std::optional<long long> positiveBound(const syntax::Expression &bound, Scope *scope,
                                           const std::string &what);
    // The names in a non-integer constant must still be defined.
    void checkNames(const syntax::Expression &expression, Scope *scope);

    // A constant declaration's value, given its resolved type: a type that
    // no constant can have, a value of another kind (a number for a string,
    // an enumerator of another enum) and a value out of the type's range
    // are reported.
    ConstantValue constantOfType(const std::string &name, const syntax::TypeSpec &typeSpec,
                                 const TypeInfo &type, const syntax::Expression &value,
                                 Scope *scope);
    // A value that must fit an integral or enum type (a case label of a
    // union over it): the enumerators of another enum and numbers past the
    // type's range are reported.
    std::optional<long long> valueOfType(const syntax::TypeSpec &typeSpec, const TypeInfo &type,
                                         const syntax::Expression &value, Scope *scope);

private:
    std::optional<long long> leafValue(const syntax::Expression &expression, Scope *scope);
    std::optional<long long> unaryValue(const syntax::Expression &expression,
                                        std::optional<long long> operand);
    std::optional<long long> binaryValue(const syntax::Expression &expression,
                                         std::optional<long long> left,
                                         std::optional<long long> right);
    std::optional<long long> overflow(const syntax::Expression &expression);
    std::optional<long double> floatingOfType(const syntax::TypeSpec &typeSpec,
                                              const TypeInfo &type, const syntax::Expression &value,
                                              Scope *scope);
    std::optional<long double> floatingValue(const syntax::Expression &expression, Scope *scope);

    Scopes &scopes_;
};

}  // namespace vekc::front
