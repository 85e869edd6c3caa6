#pragma once
// The allocators every sorvik structure is built through: builders take the
// two-operation interface by reference, so one building routine can place its
// result on the labelled heap (SorvikAllocator), in an arena freed as a whole
// (ChainedAllocator) or inside a caller's buffer (InPlaceAllocator).
// No allocator locks: an arena or in-place allocator is used by one thread at a
// time; SorvikAllocator is as thread-safe as the labelled heap.
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

namespace sorvik::memory
{
// Allocators are plain values destroyed by their static type: the base has no
// virtual destructor on purpose.
class Allocator
{
public:
    // At least size bytes aligned to alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~Allocator() = default;
};

// Forwards to the engine's labelled heap; exhaustion is reported there.
class SorvikAllocator final : public Allocator
{
public:
    explicit SorvikAllocator(MemoryLabel label)
        : m_Label(label)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemoryLabel GetLabel() const { return m_Label; }

private:
    int32_t m_Label;
};

// An arena of linked blocks: allocation bumps a cursor in the tail block and
// opens a block of at least blockSize when a request does not fit; nothing is
// freed before Release.
class ChainedAllocator final : public Allocator
{
public:
    struct Block
    {
        Block* next;
        uint8_t* data;
        uint64_t capacity;
    };
    static_assert(sizeof(Block) == 24, "24-byte block header");

    ChainedAllocator(uint64_t blockSize, MemoryLabel label)
        : m_BlockSize(blockSize)
        , m_Label(label)
    {
    }
    ~ChainedAllocator() { Release(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null (allocator unchanged) when a needed block cannot be taken.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Opens a block that holds size bytes contiguously from a 16-byte boundary,
    // for a blob about to be read; nothing for 0 or when the block cannot be taken.
    void Reserve(size_t size);
    // Frees every block; the allocator may be used again.
    void Release();

    const Block* GetHead() const { return m_Head; }
    const Block* GetTail() const { return m_Tail; }
    const uint8_t* GetCursor() const { return m_Cursor; }
    size_t GetBlockCount() const;

private:
    Block* NewBlock(uint64_t capacity, size_t alignment);
    void AppendBlock(Block* block);

    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    uint8_t* m_Cursor = nullptr;
    uint64_t m_BlockSize;
    int32_t m_Label;
};

// Forwards to another allocator and adds up what one bump arena would take for
// the same requests (each with its largest alignment padding): a structure
// built once through it and destroyed again sizes the arena it is then built
// in.
class SizingAllocator final : public Allocator
{
public:
    explicit SizingAllocator(Allocator& target)
        : m_Target(target)
    {
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        m_Size += size + alignment - 1;
        return m_Target.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
    size_t GetSize() const { return m_Size; }

private:
    Allocator& m_Target;
    size_t m_Size = 0;
};

// Bump allocation over the caller's buffer; null when it does not fit. Owns
// nothing.
class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* buffer, size_t size)
        : m_Cursor(static_cast<uint8_t*>(buffer))
        , m_Begin(static_cast<uint8_t*>(buffer))
        , m_Size(size)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    const uint8_t* GetCursor() const { return m_Cursor; }

private:
    uint8_t* m_Cursor;
    uint8_t* m_Begin;
    size_t m_Size;
};
} // namespace sorvik::memory
