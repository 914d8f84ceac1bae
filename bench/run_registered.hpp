#pragma once
// The main of a benchmark program whose benchmarks are registered at run time (each size with its
// own number of iterations): `registerAll` adds them, then they run as BENCHMARK_MAIN's would.

#include <benchmark/benchmark.h>

namespace bench {

inline int runRegistered(int argc, char** argv, void (*registerAll)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
