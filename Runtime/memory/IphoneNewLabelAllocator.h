#pragma once
// The allocator of the global operator new (label 8): plain system-heap blocks,
// no header and no counters (they stay 0).
//
// Owns and BlockSize answer from the allocator's own pointer table, never by
// asking the system heap about a pointer: the owner search passes pointers
// from every allocator here, and the system heap's size query is undefined for
// a block it did not hand out. Thread-safe: the table is cut into stripes by
// address (64 MB ranges, the size of the system heap's per-thread arenas), each
// with its own plain lock, so threads allocating from their own arenas do not
// meet. A free through FreeIfOwned is one locked removal.
#include <cstddef>

#include "Runtime/memory/AllocationPointerTable.h"
#include "Runtime/memory/AllocatorLock.h"
#include "Runtime/memory/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // Alignments above 8 take a new aligned block and copy; others resize with
    // the system's realloc. A block this allocator does not own is left alone
    // and nothing is copied from it.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A pointer this allocator does not own is ignored.
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override;
    // The system's usable size of an owned block; 0 otherwise.
    size_t BlockSize(const void* pointer) const override;

private:
    static constexpr int kStripeCount = 16;
    struct alignas(64) Stripe
    {
        mutable AllocatorLock lock;
        AllocationPointerTable table;
    };

    void* AllocateSystem(size_t size, size_t alignment);
    Stripe& StripeOf(const void* pointer) const;
    // Records a system block; false (and the block is not recorded) when the
    // table could not grow.
    bool Record(void* block);
    // Forgets the block; false when it was not recorded.
    bool Forget(void* block);

    mutable Stripe m_Stripes[kStripeCount];
};
