#pragma once
// The process-wide state every part of the Metal back end shares: the system
// device, the frame counters and the frame semaphore.
//
// The current frame index starts at 1 and grows by one at each present; the
// completed frame index is the newest frame whose command buffer the GPU has
// finished (0 before any). Memory stamped with frame f may be rewritten by
// the CPU once f < the completed frame index. The completion handler stores
// the completed index from the GPU's thread with release order and readers
// load it with acquire order, so a reader that sees frame f complete also sees
// everything the GPU did for it.
#include <atomic>
#include <cstdint>

#include "Platform/metal/Metal.h"

class SpinSemaphore;

struct MetalGlobals
{
    metal::Ref<metal::Device> device;
    metal::Ref<metal::CommandQueue> commandQueue;
    std::atomic<int32_t> currentFrameIndex{1};
    std::atomic<int32_t> completedFrameIndex{0};
};
MetalGlobals& GetMetalGlobals();

inline int32_t MetalCurrentFrameIndex()
{
    return GetMetalGlobals().currentFrameIndex.load(std::memory_order_acquire);
}
inline int32_t MetalCompletedFrameIndex()
{
    return GetMetalGlobals().completedFrameIndex.load(std::memory_order_acquire);
}
inline bool MetalFrameIsComplete(int32_t frame)
{
    return frame < MetalCompletedFrameIndex();
}
// Back to the start values (device teardown and tests).
void ResetMetalFrameIndices();
