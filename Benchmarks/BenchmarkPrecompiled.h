#pragma once
// Precompiled once for the benchmark programs of a build that compiles them with
// flags of their own below -O2 (VELTO_BENCHMARK_CODE_FLAGS, -O0 in CI, where they
// are compiled and linked but never run; see Benchmarks/CMakeLists.txt). It
// carries what most benchmark files include: the standard headers, the
// benchmark library and the shared main and baseline helpers, parsed once
// instead of once per translation unit. The engine headers stay out: with the
// graphics device and transform headers a dozen files include, the header
// nearly doubled and every file paid more to load it than those saved. Files
// still include what they use: a build with the engine's flags has no such
// header.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
