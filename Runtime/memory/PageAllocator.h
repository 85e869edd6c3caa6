#pragma once
// Four small memory tools over the labelled allocation entry points:
// - PageAllocator: hands out large pages under one label, remembers them (at most
//   kMaxPages) and frees them all at once. AllocatePage may run on several
//   threads at once; FreeAll only while no thread allocates.
// - PagedWriteCursor: a bump cursor writing consecutive records (8-byte steps)
//   into pages of a PageAllocator. Belongs to one thread.
// - PackedBlockLayout: lays several arrays out in one block, each at its own
//   alignment, and writes each array's address into its owner's pointer field,
//   which may lie inside another array of the same block. Belongs to one thread.
// - ScopedTempBuffer: {pointer, label} filled by a caller whose temporary buffer
//   was too large for the stack; frees the pointer under the label at scope end.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Assert.h"
#include "Runtime/memory/MemoryManager.h"

class PageAllocator
{
public:
    static constexpr int32_t kMaxPages = 8192;

    PageAllocator(const char* name, MemoryLabel label);
    ~PageAllocator() { FreeAll(); }
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // A page of size bytes at alignment 128; null, with a logged error, once
    // kMaxPages pages have been handed out.
    void* AllocatePage(size_t size);
    void FreeAll();

    int32_t GetPageCount() const { return m_PageCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }
    const char* GetName() const { return m_Name; }

private:
    MemoryLabel m_Label;
    const char* m_Name;
    std::atomic<int32_t> m_PageCount;
    void* m_Pages[kMaxPages];
};

class PagedWriteCursor
{
public:
    static constexpr uint32_t kDefaultPageSize = 32768;

    // Takes a first page of kDefaultPageSize bytes.
    explicit PagedWriteCursor(PageAllocator& allocator);

    void NewPage(uint32_t size);
    // size rounded up to 8 bytes; a record that does not fit starts a new page of
    // max(size, kDefaultPageSize). Null when no page could be had.
    void* Allocate(uint32_t size);

    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    uint8_t* m_Page;
    uint32_t m_Used;
    uint32_t m_Capacity;
    PageAllocator* m_Allocator;
};

// kEntryCount is the most arrays one layout holds.
template <size_t kEntryCount>
class PackedBlockLayout
{
public:
    // fieldLocation is the address of the pointer field when parent is -1, else
    // the byte offset of the field inside the parent entry's array. Alignment is
    // a power of two. Returns the entry's index, for use as a later parent.
    int32_t AddArray(uintptr_t fieldLocation, int32_t parent, size_t count, size_t elementSize, size_t alignment)
    {
        if (!VELTO_ASSERT(m_EntryCount < kEntryCount, "PackedBlockLayout::AddArray(): the layout is full (%zu arrays)",
                          kEntryCount))
            return -1;
        if (!VELTO_ASSERT(parent < static_cast<int32_t>(m_EntryCount),
                          "PackedBlockLayout::AddArray(): unknown parent %d (%d arrays)", parent,
                          static_cast<int32_t>(m_EntryCount)))
            return -1;
        Entry& entry = m_Entries[m_EntryCount];
        entry.parent = parent;
        entry.size = count * elementSize;
        entry.offset = (m_TotalSize + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
        entry.fieldLocation = fieldLocation;
        m_TotalSize = entry.offset + entry.size;
        m_BlockAlignment = ((m_BlockAlignment - 1) | (alignment - 1)) + 1;
        return static_cast<int32_t>(m_EntryCount++);
    }

    void AlignTo64()
    {
        m_TotalSize = (m_TotalSize + 63) & ~static_cast<uint64_t>(63);
        if (m_BlockAlignment < 64)
            m_BlockAlignment = 64;
    }

    // One block for every array; writes each array's address into its field.
    // When the allocation fails (already reported), the fields outside the block
    // are set to null and null is returned.
    void* Allocate(MemoryLabel label)
    {
        uint8_t* block = static_cast<uint8_t*>(
            AllocateLabeled(m_TotalSize, m_BlockAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
        for (size_t i = 0; i < m_EntryCount; ++i)
        {
            const Entry& entry = m_Entries[i];
            void** field;
            if (entry.parent < 0)
                field = reinterpret_cast<void**>(entry.fieldLocation);
            else if (block != nullptr)
                field = reinterpret_cast<void**>(block + m_Entries[entry.parent].offset + entry.fieldLocation);
            else
                continue;
            *field = block != nullptr ? block + entry.offset : nullptr;
        }
        return block;
    }

    uint64_t GetTotalSize() const { return m_TotalSize; }
    uint64_t GetBlockAlignment() const { return m_BlockAlignment; }
    uint64_t GetOffset(int32_t entry) const { return m_Entries[entry].offset; }

private:
    struct Entry
    {
        int32_t parent;
        uint64_t offset;
        uint64_t size;
        uintptr_t fieldLocation;
    };

    uint64_t m_TotalSize = 0;
    uint64_t m_EntryCount = 0;
    uint64_t m_BlockAlignment = 4;
    Entry m_Entries[kEntryCount];
};

class ScopedTempBuffer
{
public:
    ScopedTempBuffer() = default;
    ScopedTempBuffer(void* pointer, MemoryLabel label)
        : m_Pointer(pointer)
        , m_Label(label)
    {
    }
    ~ScopedTempBuffer()
    {
        if (m_Pointer != nullptr)
            FreeLabeled(m_Pointer, m_Label);
    }
    ScopedTempBuffer(const ScopedTempBuffer&) = delete;
    ScopedTempBuffer& operator=(const ScopedTempBuffer&) = delete;

    void Set(void* pointer, MemoryLabel label)
    {
        m_Pointer = pointer;
        m_Label = label;
    }
    void* Get() const { return m_Pointer; }

private:
    void* m_Pointer = nullptr;
    MemoryLabel m_Label = kMemTempAlloc;
};
