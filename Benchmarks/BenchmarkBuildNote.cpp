// Linked into every benchmark program of a build that compiles the benchmarks
// with flags of their own (VELTO_BENCHMARK_CODE_FLAGS, -O0 in CI, where they
// are compiled and never run). Such a program still runs, but its figures do
// not measure the optimised engine, so it says so before the first case.
#include <cstdio>

namespace
{
[[maybe_unused]] const bool kBuildNotePrinted = []
{
    std::fprintf(stderr,
                 "note: this benchmark was compiled with \"%s\" (VELTO_BENCHMARK_CODE_FLAGS) for the build check; "
                 "configure with -DVELTO_BENCHMARK_CODE_FLAGS= for figures of the optimised engine\n",
                 VELTO_BENCHMARK_CODE_FLAGS_TEXT);
    return true;
}();
} // namespace
