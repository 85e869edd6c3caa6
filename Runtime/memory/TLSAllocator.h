#pragma once
// Stands for every thread's temporary stack in the label table: each call is
// served by the calling thread's own stack, found through thread-local storage.
// Exactly one instance may exist, because the thread-local slot is process-wide.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/memory/BaseAllocator.h"

template <class T>
class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;
    bool IsActive() const override;
    bool CheckIntegrity() override { return true; }

    // Sums over the registered threads' stacks.
    uint64_t UsedBytes() const override;
    uint64_t ReservedBytes() const override;
    uint64_t OverheadBytes() const override;

    // The stack becomes the calling thread's; ThreadEnd (on the same thread)
    // destroys it and frees its object under the Manager label.
    void ThreadBegin(StackAllocator* threadStack) override;
    void ThreadEnd() override;
    void EndOfFrameUpkeep(bool final) override;

    // The calling thread's stack, or null.
    T* GetCurrentAllocator() const;

private:
    T* FindForeignStack(const void* pointer) const;

    mutable std::mutex m_TableMutex;
    T* m_ThreadTable[kMaxThreads] = {};
};

extern template class TLSAllocator<StackAllocator>;
