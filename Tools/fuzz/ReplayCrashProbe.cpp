// A target that crashes on purpose, for the replay driver's own check: an
// input starting with "wild" reads an unmapped address, one starting with
// "deep" recurses until the stack runs out. The driver must leave the report
// of each (the sanitizer's, or its own) and name the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Volatile, so neither the address nor the depth limit is known to the
// compiler: the read and the recursion stay as written.
volatile uintptr_t g_WildAddress = 0x10;
volatile size_t g_DepthLimit = SIZE_MAX;

// Each call hands its frame to the next, so the frames stay alive and the
// optimiser cannot turn the recursion into a loop.
__attribute__((noinline)) size_t RecurseForever(size_t depth, volatile char* callerFrame)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (callerFrame != nullptr)
        callerFrame[1] = frame[0];
    if (depth == g_DepthLimit)
        return 0;
    return RecurseForever(depth + 1, frame) + static_cast<size_t>(frame[1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 4 && memcmp(data, "wild", 4) == 0)
        return *reinterpret_cast<volatile const int*>(g_WildAddress);
    if (size >= 4 && memcmp(data, "deep", 4) == 0)
        return static_cast<int>(RecurseForever(0, nullptr));
    return 0;
}
