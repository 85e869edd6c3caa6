#pragma once
// Processor count and the monotonic tick clock. Safe on any thread; the cached
// values are filled on first use (idempotent, so no lock).
#include <cstdint>

// Number of processors available to the process (AvailableProcessorCount),
// read once; at least 1.
int32_t ProcessorCount();
// The same read now: the processors of the calling thread's affinity mask
// (inherited from the process: a taskset or a container's cpuset), else the
// processors online; at least 1.
int32_t AvailableProcessorCount();

// The monotonic tick clock; differences of its values go to TicksToNanoseconds.
uint64_t GetTicks();

// Ticks to nanoseconds with the clock's timebase (read once); 0 when the
// timebase denominator is 0.
uint64_t TicksToNanoseconds(uint64_t ticks);

// The conversion itself: ticks * numerator / denominator in unsigned 64-bit
// arithmetic, 0 when the denominator is 0.
uint64_t ConvertTicksToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator);
