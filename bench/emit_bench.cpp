// How long emit takes for classes of growing size, built directly as records
// so that only the emitter is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/services/builder.h"
#include "compiler/services/session.h"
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

// A chain of `depth` classes, each introducing 20 methods and inheriting
// the previous one; the last class overrides one method of every ancestor.
Entry *buildDeepClass(int depth) {
    vekc::resetCompilation();
    vekc::setSourceFile("/tmp/bench.idl");
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    Entry *parent = vekc::makeClass({"VEKObject"}, "/tmp/base.idl");
    std::vector<Entry *> firstMethods;
    for (int level = 0; level < depth; ++level) {
        Entry *cls = vekc::makeClass({"Level" + std::to_string(level)}, "/tmp/bench.idl");
        vekc::addParent(cls, parent);
        // The parent's new methods, then its own inherited cells, shared as
        // the front end shares them, so that building the chain is linear.
        for (Entry *method = parent->methodList; method != nullptr; method = method->next)
            if (method->kind == kindNewMethod) vekc::addInheritedMethod(cls, method);
        vekc::shareInheritedMethods(cls, parent->inheritedMethods);
        for (int i = 0; i < 20; ++i) {
            std::string name = "l" + std::to_string(level) + "m" + std::to_string(i);
            Entry *method = vekc::addMethod(cls, name, longType, i + 1);
            vekc::addArgument(method, "a", "long a", longType, 1);
            vekc::addReleaseOrderCell(cls, vekc::intern(name), method);
            if (i == 0) firstMethods.push_back(method);
        }
        parent = cls;
    }
    Entry *leaf = vekc::makeClass({"Leaf"}, "/tmp/bench.idl");
    vekc::addParent(leaf, parent);
    for (Entry *method : firstMethods) vekc::addOverride(leaf, method, 1);
    return leaf;
}

// A class of `parents` parents, each a class of its own with one method;
// the class has a metaclass pass too, in which every parent's metaclass is
// the class-object class, so all parents but the first are repeated there.
Entry *buildManyParents(int parents) {
    vekc::resetCompilation();
    vekc::setSourceFile("/tmp/bench.idl");
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    Entry *root = vekc::makeClass({"VEKObject"}, "/tmp/base.idl");
    Entry *cls = vekc::makeClass({"Many"}, "/tmp/bench.idl");
    vekc::setImplicitMeta(cls, true);
    for (int i = 0; i < parents; ++i) {
        Entry *parent = vekc::makeClass({"Parent" + std::to_string(i)}, "/tmp/bench.idl");
        vekc::addParent(parent, root);
        vekc::addMethod(parent, "p" + std::to_string(i), longType, 1);
        vekc::addParent(cls, parent);
    }
    return cls;
}

template <Entry *(*build)(int)>
void runEmit(benchmark::State &state) {
    char directory[] = "/tmp/vekc-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) state.SkipWithError("no temporary directory");
    for (auto _ : state) {
        state.PauseTiming();
        Entry *cls = build(static_cast<int>(state.range(0)));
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
void BM_EmitClass(benchmark::State &state) { runEmit<buildClass>(state); }
void BM_EmitDeepClass(benchmark::State &state) { runEmit<buildDeepClass>(state); }
void BM_EmitManyParents(benchmark::State &state) { runEmit<buildManyParents>(state); }

BENCHMARK(BM_EmitClass)->RangeMultiplier(4)->Range(16, 16384)->Complexity();
BENCHMARK(BM_EmitDeepClass)->RangeMultiplier(2)->Range(8, 4096)->Complexity();
// Linear in parents: the time from 1,000 to 10,000 parents grows tenfold.
BENCHMARK(BM_EmitManyParents)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
