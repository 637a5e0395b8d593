// Constant evaluation in 64-bit signed arithmetic, every overflow checked.
#include "constant_evaluator.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "parser.h"
#include "scopes.h"
#include "type_layout.h"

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
                reportError(expression.location, diag::bad_constant_expression, {"the number " + expression.text + " is too large"});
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
                reportError(expression.location, diag::not_a_constant, {expression.name.text()});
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
                    reportError(expression.location, diag::bad_constant_expression, {"division by zero"});
                    return std::nullopt;
                }
                if (a == LLONG_MIN && b == -1) return overflow(expression);
                value = op == "/" ? a / b : a % b;
            } else if (op == "<<" || op == ">>") {
                if (b < 0 || b > 63) {
                    reportError(expression.location, diag::bad_constant_expression, {"shift out of range"});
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
            reportError(expression.location, diag::bad_constant_expression, {"an integer is needed here"});
            return std::nullopt;
    }
}

std::optional<long long> ConstantEvaluator::overflow(const Expression &expression) {
    reportError(expression.location, diag::bad_constant_expression, {"the value overflows"});
    return std::nullopt;
}

std::optional<long long> ConstantEvaluator::positiveBound(const Expression &bound, Scope *scope,
                                                          const std::string &what) {
    auto value = evaluate(bound, scope);
    if (!value) return std::nullopt;
    if (*value <= 0) {
        reportError(bound.location, diag::bad_array_bound, {what});
        return std::nullopt;
    }
    return value;
}

void ConstantEvaluator::checkNames(const Expression &expression, Scope *scope) {
    if (expression.kind == Expression::Kind::name) scopes_.resolve(expression.name, scope);
    if (expression.left) checkNames(*expression.left, scope);
    if (expression.right) checkNames(*expression.right, scope);
}

namespace {

struct Range {
    long long lowest;
    long long highest;
};

// The values a constant of an integral kind holds; the evaluator computes
// in 64-bit signed arithmetic, which bounds the unsigned long long ones.
std::optional<Range> rangeOf(int kind) {
    switch (kind) {
        case typeShort: return Range{-32768, 32767};
        case typeUnsignedShort: return Range{0, 65535};
        case typeLong: return Range{-2147483648LL, 2147483647LL};
        case typeUnsignedLong: return Range{0, 4294967295LL};
        case typeLongLong: return Range{LLONG_MIN, LLONG_MAX};
        case typeUnsignedLongLong: return Range{0, LLONG_MAX};
        case typeChar:
        case typeOctet: return Range{0, 255};
        case typeBoolean: return Range{0, 1};
        default: return std::nullopt;
    }
}

// The type as the IDL names it, for the reports.
std::string idlName(const TypeSpec &typeSpec) {
    switch (typeSpec.kind) {
        case TypeSpec::Kind::basic: return typeSpec.basicName;
        case TypeSpec::Kind::string: return "string";
        case TypeSpec::Kind::sequence: return "sequence";
        case TypeSpec::Kind::named: return typeSpec.name.text();
    }
    return "";
}

bool isNumericLiteral(const Expression &value) {
    return value.kind == Expression::Kind::integer || value.kind == Expression::Kind::floating;
}

}  // namespace

std::optional<long long> ConstantEvaluator::valueOfType(const TypeSpec &typeSpec, const TypeInfo &type,
                                                        const Expression &value, Scope *scope) {
    if (type.kind == typeEnum) {
        // Only an enumerator of the enum itself: its value alone says nothing.
        Symbol *symbol = value.kind == Expression::Kind::name ? scopes_.resolve(value.name, scope) : nullptr;
        if (value.kind == Expression::Kind::name && symbol == nullptr) return std::nullopt;
        if (symbol == nullptr || symbol->kind != Symbol::Kind::enumerator || symbol->type.enumId != type.enumId) {
            std::string text = value.kind == Expression::Kind::name ? value.name.text() : value.text;
            reportError(value.location, diag::not_an_enumerator, {text, idlName(typeSpec)});
            return std::nullopt;
        }
        return symbol->value;
    }
    auto result = evaluate(value, scope);
    std::optional<Range> range = rangeOf(type.kind);
    if (result && range && (*result < range->lowest || *result > range->highest)) {
        reportError(value.location, diag::constant_out_of_range,
                    {std::to_string(*result), idlName(typeSpec), std::to_string(range->lowest),
                     std::to_string(range->highest)});
        return std::nullopt;
    }
    return result;
}

std::optional<long long> ConstantEvaluator::constantOfType(const std::string &name, const TypeSpec &typeSpec,
                                                           const TypeInfo &type, const Expression &value,
                                                           Scope *scope) {
    if (isIntegral(type.kind)) return valueOfType(typeSpec, type, value, scope);
    if (type.kind != typeString && type.kind != typeFloat && type.kind != typeDouble) {
        reportError(typeSpec.location, diag::bad_constant_type, {name, idlName(typeSpec)});
        return std::nullopt;
    }
    // A string takes a string literal or another string constant; a
    // floating-point constant takes a number or an arithmetic of numbers.
    bool isString = type.kind == typeString;
    bool fits = true;
    if (value.kind == Expression::Kind::name) {
        Symbol *symbol = scopes_.resolve(value.name, scope);
        if (symbol == nullptr) return std::nullopt;
        fits = symbol->kind == Symbol::Kind::constant &&
               (isString ? symbol->type.kind == typeString : symbol->type.kind != typeString);
    } else if (isString) {
        fits = value.kind == Expression::Kind::string;
    } else {
        fits = isNumericLiteral(value) || value.kind == Expression::Kind::unary ||
               value.kind == Expression::Kind::binary;
        checkNames(value, scope);
    }
    if (!fits) reportError(value.location, diag::constant_needs_value, {name, idlName(typeSpec), isString ? "a string" : "a numeric"});
    return std::nullopt;
}

}  // namespace vekc::front
