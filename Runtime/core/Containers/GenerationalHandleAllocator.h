#pragma once
// 32-bit handles made of a 24-bit index and an 8-bit generation, so that a
// handle kept after its index was freed and handed out again is recognised as
// stale. Index 0 is never handed out, so handle 0 is never valid.
//
// Each entry holds an index in its low 24 bits and the slot's generation in its
// top 8: a live slot holds its own index, a free slot the next free index. Each
// allocation of a slot increments its generation (modulo 256, so the 256th reuse
// repeats generation 0); freed indices are reused last-freed first.
//
// Rules: Free takes a live handle or index (a stale one corrupts the free list;
// check IsValid first where that can happen). At most 2^24 - 1 indices. Not
// synchronised.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"

class GenerationalHandleAllocator
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kGenerationShift = 24;

    explicit GenerationalHandleAllocator(MemoryLabel label);
    ~GenerationalHandleAllocator();
    GenerationalHandleAllocator(const GenerationalHandleAllocator&) = delete;
    GenerationalHandleAllocator& operator=(const GenerationalHandleAllocator&) = delete;

    // index | generation << 24.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // Accepts a handle or a bare index; the slot keeps its generation.
    void Free(uint32_t handleOrIndex);
    // Frees every live index in increasing order.
    void FreeAllLive();
    bool IsValid(uint32_t handle) const;

private:
    dynamic_array<uint32_t, 4> m_Entries;
    uint32_t m_FreeHead;
};
