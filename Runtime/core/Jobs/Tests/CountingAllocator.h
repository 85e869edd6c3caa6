#pragma once
// Test helper: while alive, serves a custom memory label from the system heap
// and counts the blocks it hands out and takes back, so that a test can check
// that an object releases everything it took under that label.
#include <cstddef>
#include <mutex>
#include <set>

#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

inline constexpr MemoryLabel kCountingLabel = kMemFirstCustomLabel + 21;

class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator();
    ~CountingAllocator() override;

    size_t LiveBlocks() const;
    size_t Allocations() const;
    size_t Frees() const;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;

private:
    mutable std::mutex m_Mutex;
    std::set<const void*> m_Live;
    size_t m_Allocations = 0;
    size_t m_Frees = 0;
};
