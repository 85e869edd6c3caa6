#pragma once
// MetalScratchBuffer: per-frame GPU memory handed out with a bump pointer from
// large shared buffers ("chunks"). The first allocation of a frame always
// moves to another chunk, and a chunk is reused only once the GPU finished the
// frame that last wrote it, so the CPU never writes memory a command buffer in
// flight still reads. The pool grows with the recent switch rate and shrinks
// slowly (a trim every 60 frames frees at most a third of the idle chunks).
//
// Allocate may be called from any thread (under the recursive lock);
// BeginFrame's statistics belong to the thread that owns the device.
#include <cstdint>
#include <deque>

#include "Platform/metal/Metal.h"
#include "Runtime/core/Threads/RecursiveLock.h"

struct MetalScratchChunk
{
    int32_t ownerId = 0;
    metal::Buffer* buffer = nullptr; // retained
    int32_t frameStamp = 0;
    uint32_t used = 0;
    uint32_t length = 0;
    uint8_t* contents = nullptr;
};

// What callers that bind the memory on the GPU need.
struct MetalScratchAllocation
{
    metal::Buffer* buffer = nullptr; // owned by the chunk; valid for the frame
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frameIndex = 0;
};

using MetalDeferredChunkQueue = std::deque<MetalScratchChunk*>;

class MetalScratchBuffer
{
public:
    // deferred: where ReleaseAll hands a current chunk the GPU may still read;
    // null frees such chunks' buffers at once (the GPU keeps what it uses alive).
    MetalScratchBuffer(int32_t id, uint32_t minChunkSize, int32_t maxChunks, int32_t minRetained,
                       MetalDeferredChunkQueue* deferred = nullptr);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // A CPU pointer to size bytes at a multiple of alignment (any value, 0 for
    // none) in the current frame's chunk; null when size exceeds what one
    // buffer may hold. record, when given, receives the GPU side.
    void* Allocate(uint32_t size, MetalScratchAllocation* record, uint32_t alignment);
    void BeginFrame();
    void ReleaseAll();

    int32_t Id() const { return m_Id; }
    uint32_t MinChunkSize() const { return m_MinChunkSize; }
    int32_t TargetChunks() const { return m_TargetChunks; }
    int32_t AverageSwitches() const { return m_AverageSwitches; }
    int32_t WindowFrames() const { return m_WindowFrames; }
    size_t QueuedChunks() const { return m_Queue.size(); }
    const MetalScratchChunk* Current() const { return m_Current; }

private:
    void SwitchChunks(uint32_t sizeNeeded);
    void GiveNewBuffer(MetalScratchChunk& chunk, uint32_t size);

    int32_t m_Id;
    int32_t m_Serial = -1;
    int32_t m_LastUpdateFrame = -1;
    uint32_t m_MinChunkSize;
    int32_t m_MaxChunks;
    int32_t m_MinRetained;
    int32_t m_TargetChunks = 0;
    int32_t m_WindowFrames = 0;
    int32_t m_WindowSwitches = 0;
    int32_t m_SwitchesThisFrame = 0;
    int32_t m_AverageSwitches = 0;
    double m_WindowStart;
    int32_t m_MinReusable;
    int32_t m_TrimCounter = 0;
    MetalScratchChunk* m_Current = nullptr;
    std::deque<MetalScratchChunk*> m_Queue;
    MetalDeferredChunkQueue* m_Deferred;
    RecursiveLock m_Lock;
};

// Frees the deferred chunks whose frame completed (every chunk with all set).
// Without all it acts only on frames whose index is a multiple of 10.
void ProcessDeferredChunkReleases(MetalDeferredChunkQueue& queue, bool all);
void FreeMetalScratchChunk(MetalScratchChunk* chunk);
