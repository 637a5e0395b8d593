// How long emit takes for classes of growing size, built directly as records
// so that only the emitter is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builder.h"
#include "session.h"
#include "vekc_services.h"

extern "C" FILE *emit(const char *file, Entry *entry, Stab *table);

namespace {

Entry *buildClass(int methods) {
    vekc::resetCompilation();
    vekc::setSourceFile("/tmp/bench.idl");
    Entry *root = vekc::makeClass({"VEKObject"}, "/tmp/base.idl");
    Entry *cls = vekc::makeClass({"Big"}, "/tmp/bench.idl");
    vekc::addParent(cls, root);
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    void *doubleType = vekc::makeType({"double", vekc::typeDouble, 8, 8});
    for (int i = 0; i < methods; ++i) {
        std::string name = "method" + std::to_string(i);
        Entry *method = vekc::addMethod(cls, name, longType, i + 1);
        vekc::addArgument(method, "a", "long a", longType, 1);
        vekc::addArgument(method, "b", "double b", doubleType, 1);
        vekc::setImplicitArguments(method, {"Environment *ev"}, {"ev"});
        vekc::addModifier(method, "descriptor", "Big::" + name);
        if (i % 4 == 0) vekc::addModifier(method, "init");
        vekc::addReleaseOrderCell(cls, vekc::intern(name), method);
        vekc::addData(cls, "d" + std::to_string(i), "long d" + std::to_string(i), longType);
    }
    return cls;
}

void BM_EmitClass(benchmark::State &state) {
    char directory[] = "/tmp/vekc-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) state.SkipWithError("no temporary directory");
    for (auto _ : state) {
        state.PauseTiming();
        Entry *cls = buildClass(static_cast<int>(state.range(0)));
        vekc::setOutputDirectory(directory);
        state.ResumeTiming();
        benchmark::DoNotOptimize(emit("bench.idl", cls, vekc::symbolTable()));
        state.PauseTiming();
        vekc::discardOutputs();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    std::string command = std::string("rm -rf '") + directory + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cleanup failed");
}
BENCHMARK(BM_EmitClass)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

}  // namespace
