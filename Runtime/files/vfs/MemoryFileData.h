#pragma once
// The reference-counted storage behind memory files. Several MemoryFiles and
// memory-file-system nodes may share one data; each holds a reference and the
// last Unref destroys it (every variant is made with VELTO_NEW under its own
// label and released with Release()).
//
// Single- and multi-block data serialise every operation on their own recursive
// lock; a LockData view holds that lock until UnlockData, so the holder may call
// the other operations meanwhile. No operation reports an error: reads past the
// end return fewer bytes.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/Threads/RecursiveLock.h"

class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label)
        : m_Label(label)
    {
    }

    // A contiguous view of all bytes; holds the data's lock until UnlockData.
    // The view is null when the data is empty.
    virtual bool LockData(void** data) = 0;
    virtual void UnlockData(void* data) = 0;
    // Bytes copied / stored.
    virtual uint64_t Read(uint64_t offset, uint64_t length, void* buffer) = 0;
    virtual uint64_t Write(uint64_t offset, uint64_t length, const void* data) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A new, unshared copy under the File label; null when the variant cannot.
    virtual MemoryFileData* Clone() = 0;

    MemoryLabel GetLabel() const { return m_Label; }
    // Drops one reference; the last frees the data under its label.
    void Release() { Unref(m_Label); }

private:
    MemoryLabel m_Label;
};

// One contiguous buffer, possibly the caller's own memory. Caller memory that is
// not owned never grows: writes are cut at its capacity.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With data and a length: the buffer refers to the caller's memory without
    // copying (adopted and freed with the data under label when takeOwnership).
    // Without data but with a length: an owned, empty buffer of that capacity.
    SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t offset, uint64_t length, void* buffer) override;
    uint64_t Write(uint64_t offset, uint64_t length, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    dynamic_array<uint8_t> m_Buffer;
    bool m_AdoptedCallerMemory; // caller memory freed with the data
    RecursiveLock m_Lock;
};

// Fixed-size blocks allocated on first write; a null block reads as zeros.
// Memory files use block size 8192.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t offset, uint64_t length, void* buffer) override;
    uint64_t Write(uint64_t offset, uint64_t length, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    // Null for a block never written.
    const uint8_t* GetBlock(size_t index) const { return m_Blocks[index]; }

private:
    void ResizeBlockTable(size_t count);

    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    RecursiveLock m_Lock;
};
