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
    const char* system = SystemBlockOf(pointer);
    return LowLevelAllocator::UsableSize(system) - static_cast<size_t>(static_cast<const char*>(pointer) - system);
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
    // A padded block (made with a wide alignment) cannot be resized in place
    // of its system block either: it moves.
    if (alignment > 8 || !Owns(pointer) || SystemBlockOf(pointer) != static_cast<char*>(pointer) - BlockTag::kOffset)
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
    char* system = static_cast<char*>(LowLevelAllocator::Realloc(SystemBlockOf(pointer), size + BlockTag::kOffset));
    if (system == nullptr)
    {
        BlockTag::Write(pointer, m_Cookie);
        return nullptr;
    }
    char* user = system + BlockTag::kOffset;
    std::memcpy(user - 8, &system, sizeof(system));
    BlockTag::Write(user, m_Cookie);
    return user;
}
