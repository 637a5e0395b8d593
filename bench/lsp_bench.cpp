// The language server checking a document again after an edit: a class of
// N methods, the whole front end run on the edited text and its names
// indexed, as vekc-lsp does on every change.
#include <benchmark/benchmark.h>

#include <string>

#include "lsp/analysis.h"
#include "wide_class.h"

namespace {

// The operations of bench/shapes.py's wide shape: in, out and inout
// arguments of long, double and string types.
constexpr bench::Signature basicSignatures[4] = {
    {"long op", "(in long a, out double b, inout string c);\n"},
    {"void op", "(in string s, inout long n, out long r);\n"},
    {"double op", "(in double x, in double y, out long n);\n"},
    {"string op", "(inout double v, in long k);\n"},
};

void BM_RecheckAfterEdit(benchmark::State &state) {
    int methods = static_cast<int>(state.range(0));
    std::string text = bench::wideClass(methods, "", basicSignatures);
    vekc::lsp::CheckOptions options;
    options.baseDirectory = VEKC_BENCH_BASE_DIR;
    std::size_t edit = text.find("op1(");
    int round = 0;
    for (auto _ : state) {
        // A name typed and taken back: every other check sees an error.
        text[edit] = round++ % 2 ? 'o' : 'x';
        vekc::lsp::Analysis analysis = vekc::lsp::analyse("/bench/wide.idl", text, options);
        benchmark::DoNotOptimize(analysis.index.definitions().size());
    }
    state.SetItemsProcessed(state.iterations() * methods);
}
BENCHMARK(BM_RecheckAfterEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
