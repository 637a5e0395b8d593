// A structure-aware mutator for the fuzz targets, and the repetition form
// that lets a short input stand for a long one.
//
// Inputs may hold "@@N[text@@]": the text repeated N times (N up to
// 1,000,000), expanded in each file of the input (a "#--- NAME" line that a
// repetition makes is text, not a new file); the whole input expands to at
// most a target's budget (defaultExpansionBudget). Two of them with one count
// make a deep structure ("@@300[(@@]1@@300[)@@]"), one alone a long chain
// ("1@@100000[ + 1@@]"), so that inputs within libFuzzer's -max_len reach
// the sizes where recursion, quadratic time and large counts show.
//
// The mutator mixes libFuzzer's own byte mutations with IDL-aware ones:
// it inserts generated declarations, constant and #if expressions (long
// chains and deep nesting among them), wraps a span in a repetition or
// a nesting pair, and changes the counts of repetitions already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace vekc::fuzz {

// Large enough for the sizes that once broke the front end (a chain of
// 100,000 operators), small enough that a run stays well under a second.
inline constexpr std::size_t defaultExpansionBudget = 512u << 10;
inline constexpr std::size_t maxRepeatCount = 1000000;

// Expands every "@@N[text@@]"; a malformed one stays as it is written. The
// result takes at most `budget` bytes, which it then lowers by its size.
inline std::string expandRepeats(std::string_view text, std::size_t &budget) {
    const std::size_t maxExpandedSize = budget;
    std::string out;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t marker = text.find("@@", position);
        if (marker == std::string_view::npos) break;
        std::size_t digits = marker + 2, afterDigits = digits;
        std::size_t count = 0;
        while (afterDigits < text.size() && afterDigits - digits < 7 && text[afterDigits] >= '0' &&
               text[afterDigits] <= '9')
            count = count * 10 + static_cast<std::size_t>(text[afterDigits++] - '0');
        std::size_t end =
            afterDigits < text.size() && afterDigits > digits && text[afterDigits] == '['
                ? text.find("@@]", afterDigits + 1)
                : std::string_view::npos;
        if (end == std::string_view::npos) {
            out.append(text.substr(position, digits - position));
            position = digits;
            continue;
        }
        out.append(text.substr(position, marker - position));
        std::string_view body = text.substr(afterDigits + 1, end - afterDigits - 1);
        if (count > maxRepeatCount) count = maxRepeatCount;
        for (std::size_t i = 0; i < count && out.size() + body.size() <= maxExpandedSize; ++i)
            out.append(body);
        position = end + 3;
        if (out.size() >= maxExpandedSize) break;
    }
    if (position < text.size() && out.size() < maxExpandedSize)
        out.append(text.substr(position, maxExpandedSize - out.size()));
    if (out.size() > maxExpandedSize) out.resize(maxExpandedSize);
    budget -= out.size();
    return out;
}

// What a target's generated text is mostly made of.
enum class Focus { declarations, conditions };

class IdlGenerator {
public:
    IdlGenerator(unsigned seed, Focus focus) : random_(seed), focus_(focus) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
    bool oneIn(std::size_t n) { return below(n) == 0; }
    template <std::size_t N>
    const char *pick(const char *const (&choices)[N]) {
        return choices[below(N)];
    }

    // Counts cluster around the limits (256 levels) and the sizes where
    // recursion once overflowed the stack.
    std::string count() {
        static const char *const counts[] = {"1",     "2",      "3",      "10",   "100",
                                             "255",   "256",    "257",    "1000", "10000",
                                             "40000", "100000", "1000000"};
        return pick(counts);
    }

    std::string repeat(const std::string &text) { return "@@" + count() + "[" + text + "@@]"; }
    std::string nest(const std::string &open, const std::string &inner, const std::string &close) {
        std::string n = count();
        return "@@" + n + "[" + open + "@@]" + inner + "@@" + n + "[" + close + "@@]";
    }

    std::string literal() {
        static const char *const literals[] = {
            "0",        "1",    "2",          "7",   "-1",   "9223372036854775807",
            "0x7f",     "077",  "4294967296", "1.5", "1e39", "1e309",
            "'a'",      "TRUE", "FALSE",      "k",   "M::k", "::k",
            "undefined"};
        static const char *const conditionLiterals[] = {
            "0",   "1", "2",          "-1",        "9223372036854775807", "0x7f",
            "'a'", "X", "defined(X)", "defined Y", "18446744073709551615"};
        return focus_ == Focus::conditions ? pick(conditionLiterals) : pick(literals);
    }

    std::string binaryOperator() {
        static const char *const operators[] = {"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^"};
        static const char *const conditionOperators[] = {"+",  "-",  "*", "/", "%",  "<<",
                                                         ">>", "&",  "|", "^", "&&", "||",
                                                         "==", "!=", "<", ">", "<=", ">="};
        return focus_ == Focus::conditions ? pick(conditionOperators) : pick(operators);
    }

    std::string unaryOperator() {
        static const char *const operators[] = {"-", "+", "~"};
        static const char *const conditionOperators[] = {"-", "+", "~", "!"};
        return focus_ == Focus::conditions ? pick(conditionOperators) : pick(operators);
    }

    std::string expression(int depth = 0) {
        if (depth > 3 || oneIn(3)) return literal();
        switch (below(focus_ == Focus::conditions ? 7 : 6)) {
        case 0:
            return expression(depth + 1) + " " + binaryOperator() + " " + expression(depth + 1);
        case 1:
            return unaryOperator() + expression(depth + 1);
        case 2:
            return "(" + expression(depth + 1) + ")";
        case 3:
            return literal() + repeat(" " + binaryOperator() + " " + literal());
        case 4:
            return nest("(", expression(depth + 1), ")");
        case 5:
            return repeat(unaryOperator() + " ") + literal();
        default:
            return expression(depth + 1) + " ? " + expression(depth + 1) + " : " +
                   expression(depth + 1);
        }
    }

    std::string type() {
        static const char *const types[] = {
            "long",   "short",  "unsigned long", "long long", "unsigned long long",
            "float",  "double", "char",          "boolean",   "octet",
            "string", "E"};
        return pick(types);
    }

    std::string condition() {
        std::string text = "#if " + expression() + "\n";
        if (oneIn(2)) text += declaration(2);
        if (oneIn(2)) text += "#elif " + expression() + "\n";
        if (oneIn(2)) text += "#else\n";
        return text + "#endif\n";
    }

    std::string declaration(int depth = 0) {
        if (focus_ == Focus::conditions && oneIn(2)) return condition();
        switch (below(depth > 1 ? 6 : 10)) {
        case 0:
            return "const " + type() + " k" + std::to_string(below(4)) + " = " + expression() +
                   ";\n";
        case 1:
            return "typedef sequence<long, " + expression() + "> S" + std::to_string(below(4)) +
                   ";\n";
        case 2:
            return "typedef string<" + expression() + "> T" + std::to_string(below(4)) + ";\n";
        case 3:
            return "struct S { long a[" + expression() + "]; };\n";
        case 4:
            return "union U switch (long) { case " + expression() + ": long a; case " +
                   expression() + ": char c; default: double d; };\n";
        case 5:
            return condition();
        case 6:
            return nest("module m {", declaration(depth + 1), "};") + "\n";
        case 7:
            return "interface I" + std::to_string(below(4)) + " : VEKObject { long f(in long a); " +
                   "attribute string s; void g() context(\"c\");" +
                   " implementation { releaseorder: f, g; f: init; long d[" + expression() +
                   "]; }; };\n";
        case 8:
            return "#define X " + expression() + "\n";
        default:
            return nest("struct N {", "long x;", "} n;") + "\n";
        }
    }

private:
    std::minstd_rand random_;
    Focus focus_;
};

// A place between tokens: after a blank, ";", "," or an operator, or at an end.
inline std::size_t tokenBoundary(const std::string &text, std::size_t from) {
    while (from < text.size() && std::strchr(" \n\t;,(){}<>[]+-*/", text[from]) == nullptr) ++from;
    return from;
}

inline std::size_t mutateIdl(uint8_t *data, std::size_t size, std::size_t maxSize, unsigned seed,
                             Focus focus) {
    IdlGenerator generate(seed, focus);
    if (generate.oneIn(2)) return LLVMFuzzerMutate(data, size, maxSize);
    std::string text(reinterpret_cast<const char *>(data), size);
    std::size_t at = tokenBoundary(text, generate.below(text.size() + 1));
    switch (generate.below(5)) {
    case 0: {  // a new declaration at a line start
        std::size_t line = text.rfind('\n', at);
        text.insert(line == std::string::npos ? 0 : line + 1, generate.declaration());
        break;
    }
    case 1: {  // a span repeated
        std::size_t end = tokenBoundary(text, at + 1 + generate.below(64));
        if (end > text.size()) end = text.size();
        std::string span = text.substr(at, end - at);
        text.replace(at, end - at, generate.repeat(span));
        break;
    }
    case 2: {  // a span nested in brackets
        static const char *const pairs[][2] = {
            {"(", ")"},   {"module m {", "};"},      {"sequence<", ">"},
            {"- (", ")"}, {"#if 1\n", "\n#endif\n"}, {"{", "}"}};
        const char *const *pair = pairs[generate.below(6)];
        std::size_t end = tokenBoundary(text, at + 1 + generate.below(256));
        if (end > text.size()) end = text.size();
        text.replace(at, end - at, generate.nest(pair[0], text.substr(at, end - at), pair[1]));
        break;
    }
    case 3: {  // the count of a repetition changed
        std::size_t marker = text.find("@@", at);
        if (marker == std::string::npos) marker = text.find("@@");
        if (marker == std::string::npos) {
            text.insert(at, generate.expression());
            break;
        }
        std::size_t digits = marker + 2, end = digits;
        while (end < text.size() && end - digits < 7 && text[end] >= '0' && text[end] <= '9') ++end;
        text.replace(digits, end - digits, generate.count());
        break;
    }
    default:  // an expression where a token was
        text.replace(at, tokenBoundary(text, at + 1) - at, " " + generate.expression() + " ");
        break;
    }
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

}  // namespace vekc::fuzz
