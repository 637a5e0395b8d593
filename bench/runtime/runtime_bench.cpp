// The run time's calls and object creation beside their C++ peers in the
// same run: a call through <Class>_<method> (the method token), the C++
// member call obj->m(), calls by name through vekDispatch, a C++ virtual
// call and a plain function call; an object with a default initializer
// chain of depth three made and freed, against new and delete of a C++
// class with a constructor chain of the same depth.
#include <benchmark/benchmark.h>

#include "chain.xh"

namespace {

struct Base {
    virtual ~Base() = default;
    virtual long step(long x) { return x + 1; }
    long one = 1;
};
struct Middle : Base {
    long two = 2;
};
struct Leaf : Middle {
    long step(long x) override { return x + 3; }
    long three = 3;
};

__attribute__((noinline)) long plainStep(long x) { return x + 3; }

// Made where the compiler cannot see which class it is, so the call stays
// virtual.
__attribute__((noinline)) Base *makeObject(int kind) { return kind == 0 ? new Base : new Leaf; }

void BM_PlainCall(benchmark::State &state) {
    long x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(x = plainStep(x));
}
BENCHMARK(BM_PlainCall);

void BM_VirtualCall(benchmark::State &state) {
    Base *object = makeObject(static_cast<int>(state.range(0)));
    long x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(x = object->step(x));
    delete object;
}
BENCHMARK(BM_VirtualCall)->Arg(1);

void BM_TokenCall(benchmark::State &state) {
    Environment ev = {NO_EXCEPTION, nullptr, nullptr};
    Level1 *object = Level3New();
    benchmark::DoNotOptimize(object);
    long x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(x = Level1_step(object, &ev, x));
    Level1_vekFree(object);
}
BENCHMARK(BM_TokenCall);

void BM_MemberCall(benchmark::State &state) {
    Environment ev = {NO_EXCEPTION, nullptr, nullptr};
    Level1 *object = Level3New();
    benchmark::DoNotOptimize(object);
    long x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(x = object->step(&ev, x));
    object->vekFree();
}
BENCHMARK(BM_MemberCall);

void BM_DispatchByName(benchmark::State &state) {
    Environment ev = {NO_EXCEPTION, nullptr, nullptr};
    Level3 *object = Level3New();
    vekId id = vekIdFromString("step");
    long x = 0, result = 0;
    for (auto _ : state) {
        vekDispatch(object, reinterpret_cast<void **>(&result), id, object, &ev, x);
        benchmark::DoNotOptimize(x = result);
    }
    object->vekFree();
}
BENCHMARK(BM_DispatchByName);

// A method with a double argument and result, which the run time calls as
// its stub records describe it.
void BM_DispatchWithDouble(benchmark::State &state) {
    Environment ev = {NO_EXCEPTION, nullptr, nullptr};
    Level3 *object = Level3New();
    vekId id = vekIdFromString("scale");
    double x = 1.0, result = 0;
    for (auto _ : state) {
        vekDispatch(object, reinterpret_cast<void **>(&result), id, object, &ev, x);
        benchmark::DoNotOptimize(result);
    }
    object->vekFree();
}
BENCHMARK(BM_DispatchWithDouble);

void BM_NewAndFree(benchmark::State &state) {
    Level3ClassObject();
    for (auto _ : state) {
        Level3 *object = Level3New();
        benchmark::DoNotOptimize(object);
        Level3_vekFree(object);
    }
}
BENCHMARK(BM_NewAndFree);

void BM_CppNewAndDelete(benchmark::State &state) {
    for (auto _ : state) {
        Base *object = makeObject(1);
        benchmark::DoNotOptimize(object);
        delete object;
    }
}
BENCHMARK(BM_CppNewAndDelete);

}  // namespace
