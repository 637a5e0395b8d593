// Constant evaluation: the integer value of a constant expression, as
// constants, case labels and bounds need it. Every fault (an overflow, a
// division by zero, a name that is no integer constant) is reported and
// gives no value.
#pragma once

#include <optional>
#include <string>

#include "syntax.h"

namespace vekc::front {

class Scopes;
struct Scope;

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

private:
    std::optional<long long> overflow(const syntax::Expression &expression);

    Scopes &scopes_;
};

}  // namespace vekc::front
