/*
 * Holds the one MetalGlobals instance, built on first use, and resets its frame counters.
 */
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

MetalGlobals& GetMetalGlobals()
{
    static MetalGlobals globals;
    return globals;
}

void ResetMetalFrameIndices()
{
    GetMetalGlobals().currentFrameIndex.store(1, std::memory_order_release);
    GetMetalGlobals().completedFrameIndex.store(0, std::memory_order_release);
}
