// The language server checking a document again after an edit: a class of
// N methods, the whole front end run on the edited text and its names
// indexed, as vekc-lsp does on every change.
#include <benchmark/benchmark.h>

#include <string>

#include "lsp/analysis.h"

namespace {

// The operations of bench/shapes.py's wide shape: in, out and inout
// arguments of long, double and string types, and the release order.
std::string wideClass(int methods) {
    static const char *const signatures[][2] = {
        {"long op", "(in long a, out double b, inout string c);\n"},
        {"void op", "(in string s, inout long n, out long r);\n"},
        {"double op", "(in double x, in double y, out long n);\n"},
        {"string op", "(inout double v, in long k);\n"},
    };
    std::string text = "interface Wide : VEKObject {\n";
    for (int i = 0; i < methods; ++i)
        text += std::string("  ") + signatures[i % 4][0] + std::to_string(i) + signatures[i % 4][1];
    text += "  implementation {\n    releaseorder: ";
    for (int i = 0; i < methods; ++i) text += (i ? ", op" : "op") + std::to_string(i);
    text += ";\n  };\n};\n";
    return text;
}

void BM_RecheckAfterEdit(benchmark::State &state) {
    int methods = static_cast<int>(state.range(0));
    std::string text = wideClass(methods);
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
