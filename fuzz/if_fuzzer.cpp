// Fuzzes the preprocessor's #if expressions. Each line of the input is an
// expression (a leading "#if " or "#elif " is dropped), except "#define" and
// "#undef" lines, which are kept as directives before it. Each expression E
// is preprocessed as
//
//     #if E / yes / #else / no / #endif   #if !(E) / yes / #else / no / #endif
//
// Promises checked: the same text gives the same tokens and diagnostics
// twice, and an expression reported as valid picks exactly one branch of
// each group, the two groups opposite ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/services/builder.h"
#include "fuzz_input.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"

namespace {

using namespace vekc;

constexpr const char *yes = "vekc_fuzz_yes";
constexpr const char *no = "vekc_fuzz_no";

struct Outcome {
    std::vector<std::string> tokens;
    std::vector<std::string> diagnostics;
    bool clean = false;
    bool operator==(const Outcome &other) const {
        return tokens == other.tokens && diagnostics == other.diagnostics && clean == other.clean;
    }
};

Outcome preprocessText(const std::string &text) {
    resetCompilation();
    setDiagnosticStream(fuzz::quietDiagnostics());
    front::PreprocessOptions options;
    options.mainFileText = text;
    Outcome outcome;
    try {
        front::PreprocessResult result = front::preprocess("if.idl", options);
        for (const front::Token &token : result.tokens)
            if (token.kind != front::TokenKind::endOfFile) outcome.tokens.push_back(token.text);
    } catch (const RunAborted &) {}
    outcome.clean = errorCount() == 0;
    for (const Diagnostic &diagnostic : diagnostics())
        outcome.diagnostics.push_back(std::to_string(diagnostic.line) + ":" +
                                      std::to_string(diagnostic.column) + ": " + diagnostic.text);
    return outcome;
}

// Text that could reach past its line (a continuation, a comment, a
// string) makes no promise about the branches.
bool staysOnItsLine(std::string_view expression) {
    for (std::string_view escape : {"\\", "/*", "//", "\"", "'", "vekc_fuzz"})
        if (expression.find(escape) != std::string_view::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Each expression is read four times: a smaller budget keeps a run short.
    std::size_t budget = fuzz::defaultExpansionBudget / 4;
    std::string input =
        fuzz::expandRepeats(std::string_view(reinterpret_cast<const char *>(data), size), budget);
    std::string directives;
    std::vector<std::string> expressions;
    std::size_t position = 0;
    while (position < input.size() && expressions.size() < 16) {
        std::size_t end = input.find('\n', position);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(position, end - position);
        position = end + 1;
        if (line.rfind("#define", 0) == 0 || line.rfind("#undef", 0) == 0) {
            if (line.find("vekc_fuzz") == std::string::npos) directives += line + "\n";
            continue;
        }
        for (std::string_view prefix : {"#if ", "#elif "})
            if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
        if (!line.empty() && line[0] != '#') expressions.push_back(std::move(line));
    }
    for (const std::string &expression : expressions) {
        std::string text = directives;
        for (const std::string &condition : {expression, "!(" + expression + ")"})
            text += "#if " + condition + "\n" + yes + "\n#else\n" + no + "\n#endif\n";
        Outcome first = preprocessText(text);
        Outcome second = preprocessText(text);
        VEKC_FUZZ_EXPECT(first == second, "the same text gives the same tokens and diagnostics");
        if (!first.clean || !staysOnItsLine(expression)) continue;
        VEKC_FUZZ_EXPECT(first.tokens.size() == 2 && first.tokens[0] != first.tokens[1],
                         "a valid expression and its negation pick opposite branches");
    }
    resetCompilation();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return vekc::fuzz::mutateIdl(data, size, maxSize, seed, vekc::fuzz::Focus::conditions);
}
