// Constant evaluation in 64-bit signed arithmetic, every overflow checked.
#include "compiler/frontend/constant_evaluator.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <vector>

#include "compiler/frontend/report.h"
#include "compiler/frontend/scopes.h"
#include "compiler/frontend/type_layout.h"

namespace vekc::front {

using namespace syntax;

namespace {

// The value of an expression tree, walked with an explicit stack in the
// order a recursive walk would take (left operand, right operand,
// operator), so that a chain of a million operators needs no deep
// recursion and reports what a recursive walk would.
template <typename Value, typename Leaf, typename Unary, typename Binary>
std::optional<Value> walkOperands(const Expression &expression, Leaf leaf, Unary unary,
                                  Binary binary) {
    using Kind = Expression::Kind;
    struct Step {
        const Expression *node;
        // Counts operands handed to the stack, not finished: it goes up just before an operand is
        // pushed, so when the node is on top again that operand's value is already in `values`.
        int operandsDone;
    };
    std::vector<Step> steps{{&expression, 0}};
    // Finished values wait here, the right operand above the left. For 10 - 2 * 3 it grows to 10,
    // 2, 3; the product takes off 3 and turns 2 into 6, then the subtraction takes off 6 and turns
    // 10 into 4. A failed operand is stored as an empty optional, so the stack keeps its shape and
    // the other operand is still walked and its errors reported.
    std::vector<std::optional<Value>> values;
    while (!steps.empty()) {
        Step &step = steps.back();
        // Refers to the expression tree rather than to the stack, so it stays valid after
        // `pop_back` below.
        const Expression &node = *step.node;
        bool isOperator = node.kind == Kind::unary || node.kind == Kind::binary;
        int operands = node.kind == Kind::binary ? 2 : 1;
        if (isOperator && step.operandsDone < operands) {
            const Expression *operand = step.operandsDone == 0 ? node.left.get() : node.right.get();
            // Must come before the push, which may move the vector's storage and leave `step`
            // dangling; `step` is not touched again in this pass.
            ++step.operandsDone;
            steps.push_back({operand, 0});
            continue;
        }
        steps.pop_back();
        if (!isOperator) {
            values.push_back(leaf(node));
        } else if (node.kind == Kind::unary) {
            // A unary operator replaces its operand in place, so the number of waiting values does
            // not change.
            values.back() = unary(node, values.back());
        } else {
            // Copied out before the pop destroys it; the left operand is then on top and its slot
            // takes the result.
            std::optional<Value> right = values.back();
            values.pop_back();
            values.back() = binary(node, values.back(), right);
        }
    }
    // Each leaf adds one value and each binary operator removes one, so exactly the root's value
    // is left.
    return values.back();
}

}  // namespace

std::optional<long long> ConstantEvaluator::evaluate(const Expression &expression, Scope *scope) {
    return walkOperands<long long>(
        expression, [&](const Expression &leaf) { return leafValue(leaf, scope); },
        [&](const Expression &node, std::optional<long long> operand) {
            return unaryValue(node, operand);
        },
        [&](const Expression &node, std::optional<long long> left, std::optional<long long> right) {
            return binaryValue(node, left, right);
        });
}

std::optional<long long> ConstantEvaluator::leafValue(const Expression &expression, Scope *scope) {
    using Kind = Expression::Kind;
    switch (expression.kind) {
    case Kind::integer: {
        // `strtoull` sets errno on overflow but does not clear it on success, so an older error
        // would otherwise reject a good number.
        errno = 0;
        char *end = nullptr;
        // Base 0 lets the prefix choose the radix: 0x1F gives 31 and 010 gives 8.
        unsigned long long value = std::strtoull(expression.text.c_str(), &end, 0);
        // errno catches numbers past 64 bits; the comparison catches those from 2^63 up, which fit
        // the unsigned type but not the signed one used for evaluation.
        if (errno || value > static_cast<unsigned long long>(LLONG_MAX)) {
            reportError(expression.location, diag::bad_constant_expression,
                        {"the number " + expression.text + " is too large"});
            return std::nullopt;
        }
        return static_cast<long long>(value);
    }
    case Kind::boolean:
        return expression.text == "TRUE" ? 1 : 0;
    case Kind::character:
        // The cast keeps bytes from 128 up positive where plain char is signed: byte 0xE9 gives
        // 233, not -23, and so stays within the 0 to 255 that `rangeOf` allows for a char.
        return expression.text.empty() ? 0 : static_cast<unsigned char>(expression.text[0]);
    case Kind::name: {
        Symbol *symbol = scopes_.resolve(expression.name, scope);
        if (!symbol) return std::nullopt;
        // The name is known but carries no integer value, which is a different error from a name
        // that is not found.
        if (!symbol->value) {
            reportError(expression.location, diag::not_a_constant, {expression.name.text()});
            return std::nullopt;
        }
        return symbol->value;
    }
    // Floating and string literals end here. Unary and binary nodes do not, since `walkOperands`
    // passes only the other kinds to this method.
    default:
        reportError(expression.location, diag::bad_constant_expression,
                    {"an integer is needed here"});
        return std::nullopt;
    }
}

std::optional<long long> ConstantEvaluator::unaryValue(const Expression &expression,
                                                       std::optional<long long> operand) {
    // A failed operand makes the whole expression fail without another report, so one error in a
    // long expression is not repeated by each operator above it.
    if (!operand) return std::nullopt;
    if (expression.text == "-") {
        // The lowest value has no positive counterpart in 64 bits. It can be reached, for instance
        // as ~9223372036854775807, and negating it would be undefined behaviour.
        if (*operand == LLONG_MIN) return overflow(expression);
        return -*operand;
    }
    if (expression.text == "~") return ~*operand;
    // An operator other than - and ~ leaves the operand as it is, as a unary plus does.
    return operand;
}

std::optional<long long> ConstantEvaluator::binaryValue(const Expression &expression,
                                                        std::optional<long long> left,
                                                        std::optional<long long> right) {
    if (!left || !right) return std::nullopt;
    long long a = *left, b = *right, value = 0;
    const std::string &op = expression.text;
    if (op == "+") {
        // The builtin returns true when the exact result does not fit; `value` then holds the
        // wrapped result, which is dropped.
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
        // The quotient would be 2^63, one more than the type holds. The remainder is refused too,
        // because C++ leaves % undefined whenever the matching quotient does not fit.
        if (a == LLONG_MIN && b == -1) return overflow(expression);
        // Division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2
        // gives -3 and -7 % 2 gives -1.
        value = op == "/" ? a / b : a % b;
    } else if (op == "<<" || op == ">>") {
        // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so the count
        // is checked before either shift.
        if (b < 0 || b > 63) {
            reportError(expression.location, diag::bad_constant_expression, {"shift out of range"});
            return std::nullopt;
        }
        // The left shift goes through the unsigned type so that a negative operand is well
        // defined: -1 << 4 gives -16. The right shift stays signed and keeps the sign: -16 >> 2
        // gives -4.
        value =
            op == "<<" ? static_cast<long long>(static_cast<unsigned long long>(a) << b) : a >> b;
    } else if (op == "&") {
        value = a & b;
    } else if (op == "|") {
        value = a | b;
    } else {
        // Every operator not tested above is taken as ^, so a new operator needs its own branch
        // before this one.
        value = a ^ b;
    }
    return value;
}

// Returns the empty value itself, so that callers can report and leave in one statement. The
// location is that of the operator whose result did not fit.
std::optional<long long> ConstantEvaluator::overflow(const Expression &expression) {
    reportError(expression.location, diag::bad_constant_expression, {"the value overflows"});
    return std::nullopt;
}

std::optional<long long> ConstantEvaluator::positiveBound(const Expression &bound, Scope *scope,
                                                          const std::string &what) {
    auto value = evaluate(bound, scope);
    // The bound had no value, so its sign is not judged and no second error is added.
    if (!value) return std::nullopt;
    if (*value <= 0) {
        reportError(bound.location, diag::bad_array_bound, {what});
        return std::nullopt;
    }
    return value;
}

// Resolves every name in the expression and drops the results. `constantOfType` needs this pass
// because `floatingValue` looks names up quietly.
void ConstantEvaluator::checkNames(const Expression &expression, Scope *scope) {
    std::vector<const Expression *> pending{&expression};
    while (!pending.empty()) {
        const Expression *node = pending.back();
        pending.pop_back();
        if (node->kind == Expression::Kind::name) scopes_.resolve(node->name, scope);
        // The right side is pushed first so that the left is popped first, and names are resolved
        // in written order: a, b, c for a + b * c.
        if (node->right) pending.push_back(node->right.get());
        if (node->left) pending.push_back(node->left.get());
    }
}

namespace {

// Both ends belong to the range.
struct Range {
    long long lowest;
    long long highest;
};

// The values a constant of an integral kind holds; the evaluator computes
// in 64-bit signed arithmetic, which bounds the unsigned long long ones.
std::optional<Range> rangeOf(int kind) {
    switch (kind) {
    case typeShort:
        return Range{-32768, 32767};
    case typeUnsignedShort:
        return Range{0, 65535};
    case typeLong:
        return Range{-2147483648LL, 2147483647LL};
    case typeUnsignedLong:
        return Range{0, 4294967295LL};
    case typeLongLong:
        return Range{LLONG_MIN, LLONG_MAX};
    case typeUnsignedLongLong:
        return Range{0, LLONG_MAX};
    case typeChar:
    case typeOctet:
        return Range{0, 255};
    case typeBoolean:
        return Range{0, 1};
    // Other kinds have no range here, and `valueOfType` then skips the check.
    default:
        return std::nullopt;
    }
}

// The type as the IDL names it, for the reports.
std::string idlName(const TypeSpec &typeSpec) {
    switch (typeSpec.kind) {
    case TypeSpec::Kind::basic:
        return std::string(typeSpec.basicName);
    case TypeSpec::Kind::string:
        return "string";
    case TypeSpec::Kind::sequence:
        return "sequence";
    case TypeSpec::Kind::named:
        return typeSpec.name.text();
    }
    return "";
}

// A signed number such as -5 is not a literal here: it is a unary node over one, which
// `floatingOfType` handles separately when it builds its message.
bool isNumericLiteral(const Expression &value) {
    return value.kind == Expression::Kind::integer || value.kind == Expression::Kind::floating;
}

}  // namespace

std::optional<long long> ConstantEvaluator::valueOfType(const TypeSpec &typeSpec,
                                                        const TypeInfo &type,
                                                        const Expression &value, Scope *scope) {
    if (type.kind == typeEnum) {
        // Only an enumerator of the enum itself: its value alone says nothing.
        Symbol *symbol =
            value.kind == Expression::Kind::name ? scopes_.resolve(value.name, scope) : nullptr;
        if (value.kind == Expression::Kind::name && symbol == nullptr) return std::nullopt;
        // A value that is not a name arrives here with a null symbol and is reported by its own
        // text. Comparing `enumId` refuses an enumerator of another enum even when the numbers
        // agree.
        if (symbol == nullptr || symbol->kind != Symbol::Kind::enumerator ||
            symbol->type.enumId != type.enumId) {
            std::string text =
                value.kind == Expression::Kind::name ? value.name.text() : value.text;
            reportError(value.location, diag::not_an_enumerator, {text, idlName(typeSpec)});
            return std::nullopt;
        }
        return symbol->value;
    }
    auto result = evaluate(value, scope);
    // Only the final result is held to the type's range, not the steps on the way: for a short,
    // 40000 - 10000 is accepted as 30000, while 40000 alone is reported.
    std::optional<Range> range = rangeOf(type.kind);
    if (result && range && (*result < range->lowest || *result > range->highest)) {
        reportError(value.location, diag::constant_out_of_range,
                    {std::to_string(*result), idlName(typeSpec), std::to_string(range->lowest),
                     std::to_string(range->highest)});
        return std::nullopt;
    }
    return result;
}

ConstantValue ConstantEvaluator::constantOfType(const std::string &name, const TypeSpec &typeSpec,
                                                const TypeInfo &type, const Expression &value,
                                                Scope *scope) {
    // The first member of the result carries an integral value and the second a floating one; at
    // most one of them is set.
    if (isIntegral(type.kind)) return {valueOfType(typeSpec, type, value, scope), std::nullopt};
    if (type.kind != typeString && type.kind != typeFloat && type.kind != typeDouble) {
        reportError(typeSpec.location, diag::bad_constant_type, {name, idlName(typeSpec)});
        return {};
    }
    // A string takes a string literal or another string constant; a
    // floating-point constant takes a number or an arithmetic of numbers.
    bool isString = type.kind == typeString;
    bool fits = true;
    if (value.kind == Expression::Kind::name) {
        Symbol *symbol = scopes_.resolve(value.name, scope);
        if (symbol == nullptr) return {};
        // A floating-point constant may name any constant that is not a string, integral ones
        // included. An enumerator is refused for both types because its symbol is not of the
        // constant kind.
        fits = symbol->kind == Symbol::Kind::constant &&
               (isString ? symbol->type.kind == typeString : symbol->type.kind != typeString);
    } else if (isString) {
        fits = value.kind == Expression::Kind::string;
    } else {
        // Operators are accepted by their form alone; what their operands are is left to
        // `floatingValue`.
        fits = isNumericLiteral(value) || value.kind == Expression::Kind::unary ||
               value.kind == Expression::Kind::binary;
        checkNames(value, scope);
    }
    if (!fits) {
        reportError(value.location, diag::constant_needs_value,
                    {name, idlName(typeSpec), isString ? "a string" : "a numeric"});
        return {};
    }
    // A string constant that fits returns with both members empty, just as a failed one does, so
    // the result alone does not tell them apart.
    if (isString) return {};
    return {std::nullopt, floatingOfType(typeSpec, type, value, scope)};
}

// The value of a floating-point constant, where its operands and operators
// give one; a value that the type cannot hold (past its largest finite
// value, once rounded to it) is reported.
std::optional<long double> ConstantEvaluator::floatingOfType(const TypeSpec &typeSpec,
                                                             const TypeInfo &type,
                                                             const Expression &value,
                                                             Scope *scope) {
    std::optional<long double> result = floatingValue(value, scope);
    if (!result) return std::nullopt;
    bool isFloat = type.kind == typeFloat;
    // Narrowing turns a value that is too large into infinity: 1e39 is finite as a long double but
    // not as a float. 3.40282347e38 lies slightly above the largest float yet rounds to it, so it
    // fits.
    bool fits = std::isfinite(*result) && (isFloat ? std::isfinite(static_cast<float>(*result))
                                                   : std::isfinite(static_cast<double>(*result)));
    if (fits) return result;
    char highest[64];
    if (isFloat) {
        // Nine significant digits identify a float exactly, and the seventeen used below do so for
        // a double.
        std::snprintf(highest, sizeof highest, "%.9g", static_cast<double>(FLT_MAX));
    } else {
        std::snprintf(highest, sizeof highest, "%.17g", DBL_MAX);
    }
    // A number is shown as written, with its sign; anything else by its value.
    std::string shown = value.text;
    if (value.kind == Expression::Kind::unary && isNumericLiteral(*value.left)) {
        // The text of a unary node is its operator, so - over 1e39 is shown as -1e39.
        shown = value.text + value.left->text;
    } else if (!isNumericLiteral(value)) {
        char text[64];
        std::snprintf(text, sizeof text, "%Lg", *result);
        shown = text;
    }
    reportError(value.location, diag::constant_out_of_range,
                {shown, idlName(typeSpec), std::string("-") + highest, highest});
    return std::nullopt;
}

// Numbers and constants of known value under + - * /; any other operand or
// operator gives no value (and no report: the constant is then taken as
// written).
std::optional<long double> ConstantEvaluator::floatingValue(const Expression &expression,
                                                            Scope *scope) {
    using Kind = Expression::Kind;
    auto leaf = [&](const Expression &node) -> std::optional<long double> {
        if (node.kind == Kind::integer) {
            // Cleared for the same reason as in `leafValue`. Here the whole unsigned range is
            // accepted, since the value becomes a long double and need not fit a signed integer.
            errno = 0;
            unsigned long long integer = std::strtoull(node.text.c_str(), nullptr, 0);
            if (errno == 0) return static_cast<long double>(integer);
            return std::strtold(node.text.c_str(), nullptr);  // HUGE_VALL past the largest
        }
        if (node.kind == Kind::floating) return std::strtold(node.text.c_str(), nullptr);
        if (node.kind != Kind::name) return std::nullopt;
        // The quiet lookup avoids a second report: `constantOfType` has already resolved the names
        // in this expression.
        Symbol *symbol = scopes_.lookupQuietly(node.name, scope);
        if (symbol == nullptr || symbol->failed) return std::nullopt;
        // A floating value is taken first; otherwise an integral constant is converted, so integer
        // and floating constants can be mixed in one expression.
        if (symbol->floating) return symbol->floating;
        if (symbol->kind == Symbol::Kind::constant && symbol->value)
            return static_cast<long double>(*symbol->value);
        return std::nullopt;
    };
    auto unary = [](const Expression &node,
                    std::optional<long double> operand) -> std::optional<long double> {
        // A bitwise complement has no floating-point meaning, so it yields no value.
        if (!operand || node.text == "~") return std::nullopt;
        return node.text == "-" ? -*operand : *operand;
    };
    auto binary = [](const Expression &node, std::optional<long double> left,
                     std::optional<long double> right) -> std::optional<long double> {
        if (!left || !right) return std::nullopt;
        const std::string &op = node.text;
        if (op == "+") return *left + *right;
        if (op == "-") return *left - *right;
        if (op == "*") return *left * *right;
        if (op != "/") return std::nullopt;
        // Tested explicitly because floating-point division by zero would give an infinity or a
        // NaN instead of stopping.
        if (*right == 0) {
            reportError(node.location, diag::bad_constant_expression, {"division by zero"});
            return std::nullopt;
        }
        // Operands are already long double, so 1 / 4 gives 0.25 here, while `binaryValue` would
        // give 0.
        return *left / *right;
    };
    return walkOperands<long double>(expression, leaf, unary, binary);
}

}  // namespace vekc::front
