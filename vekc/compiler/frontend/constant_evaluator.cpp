// Constant evaluation in 64-bit signed arithmetic, every overflow checked.
#include "constant_evaluator.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "parser.h"
#include "scopes.h"

namespace vekc::front {

using namespace syntax;

std::optional<long long> ConstantEvaluator::evaluate(const Expression &expression, Scope *scope) {
    using Kind = Expression::Kind;
    switch (expression.kind) {
        case Kind::integer: {
            errno = 0;
            char *end = nullptr;
            unsigned long long value = std::strtoull(expression.text.c_str(), &end, 0);
            if (errno || value > static_cast<unsigned long long>(LLONG_MAX)) {
                reportError(expression.location, 161, {"the number " + expression.text + " is too large"});
                return std::nullopt;
            }
            return static_cast<long long>(value);
        }
        case Kind::boolean: return expression.text == "TRUE" ? 1 : 0;
        case Kind::character:
            return expression.text.empty() ? 0 : static_cast<unsigned char>(expression.text[0]);
        case Kind::name: {
            Symbol *symbol = scopes_.resolve(expression.name, scope);
            if (!symbol) return std::nullopt;
            if (!symbol->value) {
                reportError(expression.location, 164, {expression.name.text()});
                return std::nullopt;
            }
            return symbol->value;
        }
        case Kind::unary: {
            auto operand = evaluate(*expression.left, scope);
            if (!operand) return std::nullopt;
            if (expression.text == "-") {
                if (*operand == LLONG_MIN) return overflow(expression);
                return -*operand;
            }
            if (expression.text == "~") return ~*operand;
            return operand;
        }
        case Kind::binary: {
            auto left = evaluate(*expression.left, scope);
            auto right = evaluate(*expression.right, scope);
            if (!left || !right) return std::nullopt;
            long long a = *left, b = *right, value = 0;
            const std::string &op = expression.text;
            if (op == "+") {
                if (__builtin_add_overflow(a, b, &value)) return overflow(expression);
            } else if (op == "-") {
                if (__builtin_sub_overflow(a, b, &value)) return overflow(expression);
            } else if (op == "*") {
                if (__builtin_mul_overflow(a, b, &value)) return overflow(expression);
            } else if (op == "/" || op == "%") {
                if (b == 0) {
                    reportError(expression.location, 161, {"division by zero"});
                    return std::nullopt;
                }
                if (a == LLONG_MIN && b == -1) return overflow(expression);
                value = op == "/" ? a / b : a % b;
            } else if (op == "<<" || op == ">>") {
                if (b < 0 || b > 63) {
                    reportError(expression.location, 161, {"shift out of range"});
                    return std::nullopt;
                }
                value = op == "<<" ? static_cast<long long>(static_cast<unsigned long long>(a) << b) : a >> b;
            } else if (op == "&") {
                value = a & b;
            } else if (op == "|") {
                value = a | b;
            } else {
                value = a ^ b;
            }
            return value;
        }
        default:
            reportError(expression.location, 161, {"an integer is needed here"});
            return std::nullopt;
    }
}

std::optional<long long> ConstantEvaluator::overflow(const Expression &expression) {
    reportError(expression.location, 161, {"the value overflows"});
    return std::nullopt;
}

std::optional<long long> ConstantEvaluator::positiveBound(const Expression &bound, Scope *scope,
                                                          const std::string &what) {
    auto value = evaluate(bound, scope);
    if (!value) return std::nullopt;
    if (*value <= 0) {
        reportError(bound.location, 160, {what});
        return std::nullopt;
    }
    return value;
}

void ConstantEvaluator::checkNames(const Expression &expression, Scope *scope) {
    if (expression.kind == Expression::Kind::name) scopes_.resolve(expression.name, scope);
    if (expression.left) checkNames(*expression.left, scope);
    if (expression.right) checkNames(*expression.right, scope);
}

}  // namespace vekc::front
