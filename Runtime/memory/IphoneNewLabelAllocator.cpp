#include "Runtime/memory/IphoneNewLabelAllocator.h"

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
    void* block = nullptr;
    if (alignment > 8)
    {
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
    }
    else
    {
        block = std::malloc(size);
    }
    return block;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = AllocateSystem(size, alignment);
    if (block == nullptr)
        return nullptr;
    RecursiveLockScope lock(m_Lock);
    if (!m_Table.Insert(block))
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

    RecursiveLockScope lock(m_Lock);
    // The moved block must be recorded again, so the table makes room first.
    if (!m_Table.Reserve())
        return nullptr;
    m_Table.Remove(pointer);
    void* block = std::realloc(pointer, size);
    if (block == nullptr)
    {
        m_Table.Insert(pointer);
        return nullptr;
    }
    m_Table.Insert(block);
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    {
        RecursiveLockScope lock(m_Lock);
        if (!m_Table.Remove(pointer))
            return;
    }
    std::free(pointer);
}

bool IphoneNewLabelAllocator::Owns(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    RecursiveLockScope lock(m_Lock);
    return m_Table.Contains(pointer);
}

size_t IphoneNewLabelAllocator::BlockSize(const void* pointer) const
{
    if (!Owns(pointer))
        return 0;
    return malloc_usable_size(const_cast<void*>(pointer));
}
