#include "Runtime/memory/IphoneNewLabelAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

void* IphoneNewLabelAllocator::AllocateSystem(size_t size, size_t alignment)
{
    // The system heap's blocks are aligned for any fundamental type already;
    // only a wider alignment needs the aligned allocation.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

IphoneNewLabelAllocator::Stripe& IphoneNewLabelAllocator::StripeOf(const void* pointer) const
{
    const uint64_t range = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) >> 26;
    return m_Stripes[(range ^ (range >> 4) ^ (range >> 8)) % kStripeCount];
}

bool IphoneNewLabelAllocator::Record(void* block)
{
    Stripe& stripe = StripeOf(block);
    AllocatorLockScope lock(stripe.lock);
    return stripe.table.Insert(block);
}

bool IphoneNewLabelAllocator::Forget(void* block)
{
    Stripe& stripe = StripeOf(block);
    AllocatorLockScope lock(stripe.lock);
    return stripe.table.Remove(block);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = AllocateSystem(size, alignment);
    if (block == nullptr)
        return nullptr;
    if (!Record(block))
    {
        std::free(block);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment > 8 || !Owns(pointer))
    {
        void* block = Allocate(size, alignment);
        if (block == nullptr)
            return nullptr;
        if (Owns(pointer))
        {
            const size_t oldSize = malloc_usable_size(pointer);
            std::memcpy(block, pointer, size < oldSize ? size : oldSize);
            Deallocate(pointer);
        }
        return block;
    }
    // The resized block may land in another stripe, so it is forgotten first
    // and recorded again where it ended up; the old stripe keeps room to take
    // the old block back when the system cannot resize it.
    Stripe& oldStripe = StripeOf(pointer);
    {
        AllocatorLockScope lock(oldStripe.lock);
        if (!oldStripe.table.Reserve())
            return nullptr;
        oldStripe.table.Remove(pointer);
    }
    void* block = std::realloc(pointer, size);
    if (block == nullptr)
    {
        Record(pointer);
        return nullptr;
    }
    // Should the new stripe fail to grow, the block is still freed through the
    // manager's owner search, which hands unowned blocks to the system heap.
    Record(block);
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    FreeIfOwned(pointer);
}

bool IphoneNewLabelAllocator::FreeIfOwned(void* pointer)
{
    if (pointer == nullptr || !Forget(pointer))
        return false;
    std::free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::Owns(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    Stripe& stripe = StripeOf(pointer);
    AllocatorLockScope lock(stripe.lock);
    return stripe.table.Contains(pointer);
}

size_t IphoneNewLabelAllocator::BlockSize(const void* pointer) const
{
    if (!Owns(pointer))
        return 0;
    return malloc_usable_size(const_cast<void*>(pointer));
}
