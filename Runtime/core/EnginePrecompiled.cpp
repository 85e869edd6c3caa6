// The translation unit that owns the engine libraries' precompiled header
// (EnginePrecompiled.h); it compiles to nothing.
