// The translation unit that owns the benchmarks' precompiled header
// (BenchmarkPrecompiled.h); it compiles to nothing.
