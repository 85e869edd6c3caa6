#pragma once
// The fair baseline for call benchmarks: a virtual call the compiler cannot
// see through. The class is defined in OpaqueVirtualCall.cpp, so a benchmark
// only holds a pointer to the interface and every call is a real indirect call.
#include <cstdint>

class OpaqueTicker
{
public:
    virtual ~OpaqueTicker() = default;
    virtual void Tick() = 0;
    virtual int64_t Ticks() const = 0;
};

// A new ticker whose Tick adds one to a counter; the caller deletes it.
OpaqueTicker* NewOpaqueTicker();
