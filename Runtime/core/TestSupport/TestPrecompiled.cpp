// The translation unit that owns the tests' precompiled header
// (TestPrecompiled.h); it compiles to nothing.
