#include "Runtime/files/cache/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr uint32_t kReadFailureLogMode = 0x8011;

void LogFailedRead(const core::string& path, uint64_t position, uint64_t size)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not read %llu bytes at %llu of '%s'",
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(position), path.c_str());
}
} // namespace

FileCacherRead::FileCacherRead(const char* path, uint64_t cacheSize)
    : m_CacheSize(cacheSize)
    , m_FileSize(0)
    , m_Path(kMemFile)
    , m_Slots(kSlotCount)
{
    FileSystemRoot* root = FileSystemInstance();
    m_Path = root != nullptr ? root->ToAbsolutePath(path) : core::string(path, kMemFile);
    FileEntry entry(m_Path.c_str());
    m_FileSize = entry.Size();
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemFile, m_CacheSize, 16));
}

FileCacherRead::~FileCacherRead()
{
    AsyncReadManager* manager = GetAsyncReadManager();
    for (Slot& slot : m_Slots)
    {
        if (manager != nullptr)
            manager->WaitForCompletion(slot.command);
    }
    for (Slot& slot : m_Slots)
        VELTO_FREE(kMemFile, slot.buffer);
    if (manager != nullptr)
        manager->CloseCachedFile(m_Path);
}

int32_t FileCacherRead::AllocatedBlockCount() const
{
    int32_t count = 0;
    for (const Slot& slot : m_Slots)
        count += slot.buffer != nullptr ? 1 : 0;
    return count;
}

bool FileCacherRead::Read(void* destination, uint64_t position, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t available = size;
    if (position > m_FileSize || m_FileSize - position < size)
    {
        EngineLogFormat(__FILE__, __LINE__, kReadFailureLogMode, "m_FileSize - position < size");
        // Only the bytes the file has are read; the rest of the destination is
        // zero rather than left as it was.
        available = position < m_FileSize ? m_FileSize - position : 0;
        std::memset(out + available, 0, size - available);
    }
    if (available == 0)
        return available == size;
    AsyncReadManager* manager = GetAsyncReadManager();
    bool ok = false;
    if (manager != nullptr)
    {
        m_DirectCommand.path = m_Path;
        m_DirectCommand.buffer = out;
        m_DirectCommand.size = available;
        m_DirectCommand.offset = position;
        m_DirectCommand.kind = kAsyncReadFile;
        manager->Request(m_DirectCommand);
        manager->WaitForCompletion(m_DirectCommand);
        ok = m_DirectCommand.status.load() == kAsyncReadDone;
    }
    if (!ok)
    {
        std::memset(out, 0, available);
        LogFailedRead(m_Path, position, available);
    }
    return ok && available == size;
}

void FileCacherRead::RequestBlock(int32_t slot, int32_t block)
{
    Slot& target = m_Slots[size_t(slot)];
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    if (block < 0 || offset >= m_FileSize || target.buffer == nullptr)
        return;
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
        return;
    AsyncReadCommand& command = target.command;
    command.path = m_Path;
    command.buffer = target.buffer;
    command.size = std::min(m_CacheSize, m_FileSize - offset);
    command.offset = offset;
    command.kind = kAsyncReadFile;
    target.blockIndex = block;
    target.failed = false;
    manager->Request(command);
}

int32_t FileCacherRead::ChooseSlot(int32_t block)
{
    const int32_t count = static_cast<int32_t>(m_Slots.size());
    for (int32_t slot = 0; slot < count; ++slot)
    {
        const Slot& candidate = m_Slots[size_t(slot)];
        // A failed block nobody holds is fetched again rather than served
        // as the zeros it was left with.
        if (candidate.blockIndex == block && candidate.buffer != nullptr &&
            !(candidate.failed && candidate.locked == 0))
            return slot;
    }
    // A locked slot is never refilled: its block is still being read through
    // a cursor. An unlocked slot whose read-ahead is still in flight is waited
    // for and reused.
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot)
    {
        if (!m_Slots[size_t(slot)].command.IsPending() && m_Slots[size_t(slot)].locked == 0)
        {
            RequestBlock(slot, block);
            return slot;
        }
    }
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot)
    {
        if (m_Slots[size_t(slot)].locked == 0)
        {
            if (AsyncReadManager* manager = GetAsyncReadManager())
                manager->WaitForCompletion(m_Slots[size_t(slot)].command);
            RequestBlock(slot, block);
            return slot;
        }
    }
    return AddNestedSlot(block);
}

int32_t FileCacherRead::AddNestedSlot(int32_t block)
{
    // A free record left by an earlier nested lock first; records stay (they
    // are small), buffers do not.
    size_t slot = kSlotCount;
    while (slot < m_Slots.size() && m_Slots[slot].locked != 0)
        ++slot;
    if (slot == m_Slots.size())
        m_Slots.emplace_back();
    Slot& added = m_Slots[slot];
    added.buffer = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemFile, m_CacheSize, 16));
    added.blockIndex = -1;
    added.failed = false;
    RequestBlock(static_cast<int32_t>(slot), block);
    return static_cast<int32_t>(slot);
}

void FileCacherRead::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // A block at or past the end of the file has no bytes; handing out the slot
    // would show an earlier block's data as this one's. Nothing is counted.
    if (block < 0 || uint64_t(block) * m_CacheSize >= m_FileSize)
    {
        *start = *end = m_Slots[0].buffer;
        return;
    }
    const int32_t slot = ChooseSlot(block);
    // Read-ahead of the next block into a free kept slot, unless a slot has it.
    int32_t ahead = -1;
    for (int32_t other = 0; other < static_cast<int32_t>(m_Slots.size()); ++other)
    {
        if (other == slot)
            continue;
        const Slot& candidate = m_Slots[size_t(other)];
        if (candidate.blockIndex == block + 1 && candidate.buffer != nullptr && !candidate.failed)
        {
            ahead = -1;
            break;
        }
        if (ahead < 0 && other < kSlotCount && !candidate.command.IsPending() && candidate.locked == 0)
            ahead = other;
    }
    if (ahead >= 0)
        RequestBlock(ahead, block + 1);

    Slot& chosen = m_Slots[size_t(slot)];
    AsyncReadCommand& command = chosen.command;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCompletion(command);
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    const uint64_t size = std::min(m_CacheSize, m_FileSize - offset);
    if (chosen.buffer == nullptr)
    {
        // Out of memory for a nested slot: nothing to hand out but an empty
        // block, which the cursor reports as a failed read.
        LogFailedRead(m_Path, offset, size);
        *start = *end = m_Slots[0].buffer;
        return;
    }
    if (chosen.failed || command.status.load() != kAsyncReadDone || chosen.blockIndex != block)
    {
        // A failed or short read: zeros, reported to every cursor that gets
        // them, and fetched again by the next lock once nobody holds it.
        if (!chosen.failed)
            std::memset(chosen.buffer, 0, size);
        LogFailedRead(m_Path, offset, size);
        chosen.blockIndex = block;
        chosen.failed = true;
    }
    ++chosen.locked;
    *start = chosen.buffer;
    *end = chosen.buffer + size;
}

void FileCacherRead::UnlockCacheBlock(int32_t block)
{
    // Blocks past the end were handed out without a count.
    if (block < 0 || uint64_t(block) * m_CacheSize >= m_FileSize)
        return;
    for (size_t index = 0; index < m_Slots.size(); ++index)
    {
        Slot& slot = m_Slots[index];
        if (slot.locked == 0 || slot.blockIndex != block || slot.buffer == nullptr)
            continue;
        --slot.locked;
        // A nested slot gives its buffer back with its last lock; its read
        // has completed (the lock waited for it).
        if (slot.locked == 0 && index >= size_t(kSlotCount))
        {
            VELTO_FREE(kMemFile, slot.buffer);
            slot.buffer = nullptr;
            slot.blockIndex = -1;
            slot.failed = false;
        }
        return;
    }
}
