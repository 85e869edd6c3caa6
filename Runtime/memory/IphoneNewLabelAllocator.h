#pragma once
// The allocator of the global operator new (label 8): system-heap blocks
// (mimalloc, LowLevelAllocator.h) with the owner's tag word and the system
// block's address in the 16 bytes in front of the user pointer (BlockTag.h),
// and no counters (they stay 0). Owns answers from the heap's own map of its
// memory and the tag, never by asking the heap about a pointer it may not have
// handed out, so the owner search may pass it any pointer.
//
// The allocator has no state beyond its tag constant and takes no lock: while
// the manager routes label 8 to it, the global operator new and delete call it
// directly (OperatorNew.cpp) rather than through the manager.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/BlockTag.h"
#include "Runtime/memory/LowLevelAllocator.h"

class IphoneNewLabelAllocator final : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t alignment) override { return AllocateBlock(size, alignment); }
    // Alignments above 8 take a new aligned block and copy; others resize the
    // heap block. A block this allocator does not own is left alone and
    // nothing is copied from it.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A pointer this allocator does not own is ignored.
    void Deallocate(void* pointer) override { FreeBlock(pointer); }
    bool FreeIfOwned(void* pointer) override { return FreeBlock(pointer); }
    bool Owns(const void* pointer) const override { return BlockTag::IsLive<LowLevelAllocator>(pointer, m_Cookie); }
    // The heap's usable size of an owned block, from the user pointer; 0 otherwise.
    size_t BlockSize(const void* pointer) const override;

    // The bodies of Allocate and FreeIfOwned, for the direct path of the
    // global operators. The block's header: the tag, then the system block
    // (the user pointer minus 16, unless a wide alignment padded it).
    void* AllocateBlock(size_t size, size_t alignment)
    {
        const size_t extra = alignment > 16 ? alignment - 16 : 0;
        if (size > SIZE_MAX - 2 * BlockTag::kOffset - extra)
            return nullptr;
        char* system = static_cast<char*>(LowLevelAllocator::Malloc(size + BlockTag::kOffset + extra));
        if (system == nullptr)
            return nullptr;
        char* user = system + BlockTag::kOffset;
        if (extra != 0)
            user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(user) + (alignment - 1)) & ~(alignment - 1));
        std::memcpy(user - 8, &system, sizeof(system));
        BlockTag::Write(user, m_Cookie);
        return user;
    }
    bool FreeBlock(void* pointer)
    {
        if (!BlockTag::Claim<LowLevelAllocator>(pointer, m_Cookie))
            return false;
        FreeClaimed(pointer);
        return true;
    }
    // FreeBlock for the global operator delete: a live block of the heap's
    // arena is freed with the heap's call as the last step; anything else goes
    // to kFallback, which makes the full test, also as the last step, so that
    // neither path keeps anything across a call.
    template <void (*kFallback)(void*) noexcept>
    [[gnu::always_inline]] void FreeArenaBlockElse(void* pointer)
    {
        if (BlockTag::ClaimInArena<LowLevelAllocator>(pointer, m_Cookie)) [[likely]]
            return FreeClaimed(pointer);
        return kFallback(pointer);
    }

private:
    // Nearly every block starts 16 bytes before its user pointer. Freeing
    // that address once a (predicted) compare has confirmed it, instead of
    // the address as loaded, lets the heap's free start without waiting for
    // the header's load.
    [[gnu::always_inline]] static void FreeClaimed(void* pointer)
    {
        char* system = SystemBlockOf(pointer);
        if (static_cast<char*>(pointer) - system == BlockTag::kOffset) [[likely]]
        {
            char* unpadded = static_cast<char*>(pointer) - BlockTag::kOffset;
            // Keeps the compiler from freeing the loaded address, which the
            // compare has shown to be the same.
            __asm__("" : "+r"(unpadded));
            return LowLevelAllocator::Free(unpadded);
        }
        return LowLevelAllocator::Free(system);
    }

    // Read only once the tag has confirmed the block.
    static char* SystemBlockOf(const void* user)
    {
        char* system;
        std::memcpy(&system, static_cast<const char*>(user) - 8, sizeof(system));
        return system;
    }

    const uint64_t m_Cookie;
};

// The new/delete allocator while the global operators may call it directly:
// the manager routes label 8 to it, every label is not routed to the system
// heap, and no allocation observer is installed (an observer must see every
// request). Null otherwise; the operators then go through the manager.
extern std::atomic<IphoneNewLabelAllocator*> g_DirectNewDeleteAllocator;
