// The parse side of the front end alone: preprocessing, lexing and parsing
// a class of N operations over module-scope types (bench/shapes.py's
// typedwide shape), after the base definitions, as the command reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/frontend/parser.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"
#include "wide_class.h"

namespace {

// The operations of bench/shapes.py's typedwide shape.
constexpr bench::Signature typedSignatures[4] = {
    {"Point op", "(in Point p, out PointAlias q, inout long n);\n"},
    {"void op", "(in Points ps, inout PointAlias q, out Point r);\n"},
    {"PointAlias op", "(in Point p, in Points ps);\n"},
    {"long op", "(inout Point p, in long k);\n"},
};

constexpr const char *typedPrelude = "struct Point { long x; long y; };\n"
                                     "typedef Point PointAlias;\n"
                                     "typedef sequence<Point> Points;\n";

vekc::front::PreprocessOptions options(const std::string &text) {
    vekc::front::PreprocessOptions preprocessing;
    preprocessing.preludeFiles = {std::string(VEKC_BENCH_BASE_DIR) + "/vekobj.idl",
                                  std::string(VEKC_BENCH_BASE_DIR) + "/vekcls.idl"};
    preprocessing.mainFileText = text;
    return preprocessing;
}

void BM_PreprocessAndParse(benchmark::State &state) {
    int methods = static_cast<int>(state.range(0));
    vekc::front::PreprocessOptions preprocessing =
        options(bench::wideClass(methods, typedPrelude, typedSignatures));
    for (auto _ : state) {
        vekc::resetCompilation();
        vekc::front::Preprocessor source("/bench/wide.idl", preprocessing);
        vekc::front::syntax::TranslationUnit unit = vekc::front::parse(source);
        benchmark::DoNotOptimize(unit.declarations.size());
    }
    state.SetItemsProcessed(state.iterations() * methods);
}
BENCHMARK(BM_PreprocessAndParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
