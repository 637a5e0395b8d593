// The parse side of the front end alone: preprocessing, lexing and parsing
// a class of N operations over module-scope types (bench/shapes.py's
// typedwide shape), after the base definitions, as the command reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/frontend/parser.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"

namespace {

std::string typedWideClass(int methods) {
    static const char *const signatures[][2] = {
        {"Point op", "(in Point p, out PointAlias q, inout long n);\n"},
        {"void op", "(in Points ps, inout PointAlias q, out Point r);\n"},
        {"PointAlias op", "(in Point p, in Points ps);\n"},
        {"long op", "(inout Point p, in long k);\n"},
    };
    std::string text = "struct Point { long x; long y; };\n"
                       "typedef Point PointAlias;\n"
                       "typedef sequence<Point> Points;\n"
                       "interface Wide : VEKObject {\n";
    for (int i = 0; i < methods; ++i)
        text += std::string("  ") + signatures[i % 4][0] + std::to_string(i) + signatures[i % 4][1];
    text += "  implementation {\n    releaseorder: ";
    for (int i = 0; i < methods; ++i) text += (i ? ", op" : "op") + std::to_string(i);
    text += ";\n  };\n};\n";
    return text;
}

vekc::front::PreprocessOptions options(const std::string &text) {
    vekc::front::PreprocessOptions preprocessing;
    preprocessing.preludeFiles = {std::string(VEKC_BENCH_BASE_DIR) + "/vekobj.idl",
                                  std::string(VEKC_BENCH_BASE_DIR) + "/vekcls.idl"};
    preprocessing.mainFileText = text;
    return preprocessing;
}

void BM_PreprocessAndParse(benchmark::State &state) {
    int methods = static_cast<int>(state.range(0));
    vekc::front::PreprocessOptions preprocessing = options(typedWideClass(methods));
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
