/*
 * Stores the bytes of memory files in two ways: one contiguous buffer that may be the caller's own
 * memory, or a table of fixed-size blocks filled in as writes reach them. Read and Write return
 * the number of bytes transferred, so a short count is the only sign of a partial transfer.
 * Operations take the data's recursive lock, and LockData keeps it held until UnlockData, so the
 * two calls must be paired on the same thread. Clone copies the bytes into new data with a lock of
 * its own.
 */
#include "Runtime/files/vfs/MemoryFileData.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

namespace
{
uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}
} // namespace

// Single block ----------------------------------------------------------------

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t length, bool takeOwnership)
    : MemoryFileData(label)
    , m_Buffer(label)
    , m_AdoptedCallerMemory(false)
{
    if (data != nullptr && length != 0)
    {
        m_Buffer.AssignExternal(static_cast<uint8_t*>(data), length);
        m_AdoptedCallerMemory = takeOwnership;
    }
    else if (length != 0)
    {
        // Only capacity is set aside here; the size stays 0 until a write or SetLength.
        m_Buffer.Reserve(length);
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    // Adopted caller memory stays marked as not owned in the array (so it never
    // reallocates it); it is freed here under the data's label instead.
    if (m_AdoptedCallerMemory && !m_Buffer.OwnsData())
    {
        uint8_t* memory = m_Buffer.data();
        // The array is detached before the free so that its own destructor no longer refers to
        // this memory.
        m_Buffer.AssignExternal(nullptr, 0);
        FreeLabeled(memory, GetLabel());
    }
}

bool SingleBlockMemoryFileData::LockData(void** data)
{
    // The lock is left held on return and UnlockData releases it, so other threads cannot grow or
    // shrink the buffer under the returned pointer.
    m_Lock.Acquire();
    *data = m_Buffer.size() != 0 ? m_Buffer.data() : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Lock.Release();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t offset, uint64_t length, void* buffer)
{
    RecursiveLockScope lock(m_Lock);
    const uint64_t size = m_Buffer.size();
    if (offset >= size || length == 0)
        return 0;
    const uint64_t count = Min(length, size - offset);
    std::memcpy(buffer, m_Buffer.data() + offset, count);
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t offset, uint64_t length, const void* data)
{
    RecursiveLockScope lock(m_Lock);
    const uint64_t capacity = m_Buffer.capacity();
    if (!m_Buffer.OwnsData() && offset + length > capacity)
    {
        // Caller memory never grows.
        if (offset >= capacity)
            return 0;
        // With a capacity of 100, 20 bytes at offset 90 are cut to 10, and the caller sees the
        // short count.
        length = capacity - offset;
    }
    if (length == 0)
        return 0;
    const uint64_t end = offset + length;
    if (end > m_Buffer.size())
    {
        if (end > capacity)
        {
            // At least doubling keeps repeated small appends from copying the buffer each time:
            // from capacity 16, a write ending at 20 reserves 32, while one ending at 100 reserves
            // 100.
            const uint64_t doubled = capacity * 2;
            if (!m_Buffer.Reserve(doubled > end ? doubled : end))
                return 0;
        }
        m_Buffer.Resize(end);
    }
    std::memcpy(m_Buffer.data() + offset, data, length);
    return length;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    RecursiveLockScope lock(m_Lock);
    if (length > m_Buffer.capacity())
    {
        // Growing caller memory copies it into owned storage; adopted caller
        // memory is then no longer referenced and is freed at once.
        uint8_t* previous = m_Buffer.data();
        // Pointer and ownership are both read before Reserve, which can replace the pointer and
        // turn the buffer into an owned one.
        const bool wasBorrowed = !m_Buffer.OwnsData();
        if (!m_Buffer.Reserve(length))
            return;
        if (wasBorrowed && m_AdoptedCallerMemory && m_Buffer.OwnsData())
        {
            FreeLabeled(previous, GetLabel());
            m_AdoptedCallerMemory = false;
        }
    }
    m_Buffer.Resize(length);
}

uint64_t SingleBlockMemoryFileData::Size()
{
    RecursiveLockScope lock(m_Lock);
    return m_Buffer.size();
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    RecursiveLockScope lock(m_Lock);
    // The constructor only reserves the size, so the Write below fills the copy without growing
    // it.
    SingleBlockMemoryFileData* copy =
        VELTO_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, m_Buffer.size(), false);
    if (copy == nullptr)
        return nullptr;
    copy->Write(0, m_Buffer.size(), m_Buffer.data());
    return copy;
}

// Multiple blocks -------------------------------------------------------------

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label)
    , m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize)
    , m_Blocks(label)
    , m_Size(0)
{
    m_Blocks.Reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    ResizeBlockTable(0);
}

// Sets the number of table entries. Blocks past the new count are freed first, while their
// pointers are still in the table, and added entries start as null, which the other methods treat
// as a hole of zeros.
void MultiBlocksMemoryFileData::ResizeBlockTable(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            FreeLabeled(m_Blocks[i], GetLabel());
    }
    if (count > m_Blocks.capacity())
    {
        const size_t doubled = m_Blocks.capacity() * 2;
        m_Blocks.Reserve(count > doubled ? count : doubled);
    }
    const size_t previous = m_Blocks.size();
    m_Blocks.Resize(count);
    for (size_t i = previous; i < m_Blocks.size(); ++i)
        m_Blocks[i] = nullptr;
}

bool MultiBlocksMemoryFileData::LockData(void** data)
{
    m_Lock.Acquire();
    if (m_Size == 0)
    {
        *data = nullptr;
        return true;
    }
    if (m_Size <= m_BlockSize)
    {
        if (m_Blocks[0] == nullptr)
        {
            // A hole still has to read as zeros in a contiguous view.
            m_Blocks[0] = static_cast<uint8_t*>(VELTO_MALLOC(GetLabel(), m_BlockSize));
            if (m_Blocks[0] != nullptr)
                std::memset(m_Blocks[0], 0, m_BlockSize);
        }
        *data = m_Blocks[0];
        return true;
    }
    // Data spread over several blocks is gathered into a temporary copy; changes made to it are
    // not written back, and UnlockData frees it.
    void* copy = VELTO_MALLOC(GetLabel(), m_Size);
    if (copy != nullptr)
        Read(0, m_Size, copy);
    *data = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* data)
{
    // A view that is not the first block must be the temporary copy made by LockData. The
    // comparison has to happen before the lock is released.
    if (data != nullptr && (m_Blocks.empty() || data != m_Blocks[0]))
        FreeLabeled(data, GetLabel());
    m_Lock.Release();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t offset, uint64_t length, void* buffer)
{
    RecursiveLockScope lock(m_Lock);
    if (offset >= m_Size)
        return 0;
    length = Min(length, m_Size - offset);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    // With 8192-byte blocks, offset 10000 starts in block 1 at byte 1808; the blocks after the
    // first are entered at byte 0.
    uint64_t block = offset / m_BlockSize;
    uint64_t inBlock = offset % m_BlockSize;
    while (done < length && block < m_Blocks.size())
    {
        const uint64_t count = Min(m_BlockSize - inBlock, length - done);
        if (m_Blocks[block] != nullptr)
            std::memcpy(out + done, m_Blocks[block] + inBlock, count);
        else
            std::memset(out + done, 0, count);
        done += count;
        ++block;
        inBlock = 0;
    }
    return done;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t offset, uint64_t length, const void* data)
{
    RecursiveLockScope lock(m_Lock);
    if (length == 0)
        return 0;
    // A write that ends on a block boundary asks for one spare entry: ending at 8192 gives 2
    // entries, and the second stays null.
    const uint64_t needed = (offset + length) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
        ResizeBlockTable(needed);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    uint64_t block = offset / m_BlockSize;
    uint64_t inBlock = offset % m_BlockSize;
    while (done < length && block < m_Blocks.size())
    {
        const uint64_t count = Min(m_BlockSize - inBlock, length - done);
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(VELTO_MALLOC(GetLabel(), m_BlockSize));
            if (m_Blocks[block] == nullptr)
                break;
            // Bytes of a new block that this write does not cover read as zeros.
            std::memset(m_Blocks[block], 0, inBlock);
            std::memset(m_Blocks[block] + inBlock + count, 0, m_BlockSize - inBlock - count);
        }
        std::memcpy(m_Blocks[block] + inBlock, in + done, count);
        done += count;
        ++block;
        inBlock = 0;
    }
    if (offset + done > m_Size)
        m_Size = offset + done;
    return done;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    RecursiveLockScope lock(m_Lock);
    // Rounds up: 8192 bytes take 1 block, 8193 take 2 and 0 takes none. Growing only adds null
    // entries, so no block memory is allocated.
    const uint64_t count = length / m_BlockSize + (length % m_BlockSize != 0 ? 1 : 0);
    ResizeBlockTable(count);
    // Bytes past a shorter length inside the last block must not reappear when
    // the file grows again.
    if (length < m_Size && count > 0 && m_Blocks[count - 1] != nullptr)
    {
        // For length 10000 with 8192-byte blocks, count is 2 and keep is 1808, so the last 6384
        // bytes of block 1 are cleared.
        const uint64_t keep = length - (count - 1) * m_BlockSize;
        std::memset(m_Blocks[count - 1] + keep, 0, m_BlockSize - keep);
    }
    m_Size = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    RecursiveLockScope lock(m_Lock);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    RecursiveLockScope lock(m_Lock);
    MultiBlocksMemoryFileData* copy = VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, m_BlockSize);
    if (copy == nullptr)
        return nullptr;
    copy->ResizeBlockTable(m_Blocks.size());
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        // Holes stay null in the copy and take no block memory.
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(VELTO_MALLOC(kMemFile, m_BlockSize));
        if (copy->m_Blocks[i] != nullptr)
            std::memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Size = m_Size;
    return copy;
}
