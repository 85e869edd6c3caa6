#include "Runtime/memory/IphoneNewLabelAllocator.h"

#include <cstring>

std::atomic<IphoneNewLabelAllocator*> g_DirectNewDeleteAllocator{nullptr};

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
    , m_Cookie(BlockTag::CookieFor(this))
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

size_t IphoneNewLabelAllocator::BlockSize(const void* pointer) const
{
    if (!Owns(pointer))
        return 0;
    return mi_usable_size(static_cast<const char*>(pointer) - BlockTag::kOffset) - BlockTag::kOffset;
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
            const size_t oldSize = BlockSize(pointer);
            std::memcpy(block, pointer, size < oldSize ? size : oldSize);
            Deallocate(pointer);
        }
        return block;
    }
    if (size > SIZE_MAX - 2 * BlockTag::kOffset)
        return nullptr;
    // The old address stops being a live block before the heap may move it;
    // a failed resize leaves the block where it was, tagged again.
    BlockTag::Clear(pointer, m_Cookie);
    char* old = static_cast<char*>(pointer) - BlockTag::kOffset;
    NoteHeapBlockReturned(old);
    char* system = static_cast<char*>(mi_realloc_aligned(old, (size + BlockTag::kOffset + 15) & ~size_t{15}, 16));
    NoteHeapBlockTaken(system != nullptr ? system : old);
    if (system == nullptr)
    {
        BlockTag::Write(pointer, m_Cookie);
        return nullptr;
    }
    char* user = system + BlockTag::kOffset;
    BlockTag::Write(user, m_Cookie);
    return user;
}
