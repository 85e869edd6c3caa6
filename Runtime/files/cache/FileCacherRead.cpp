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
    for (AsyncReadCommand& command : m_SlotCommands)
    {
        if (manager != nullptr)
            manager->WaitForCompletion(command);
    }
    for (Slot& slot : m_Slots)
        VELTO_FREE(kMemFile, slot.buffer);
    if (manager != nullptr)
        manager->CloseCachedFile(m_Path);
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
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    if (block < 0 || offset >= m_FileSize || m_Slots[slot].buffer == nullptr)
        return;
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
        return;
    AsyncReadCommand& command = m_SlotCommands[slot];
    command.path = m_Path;
    command.buffer = m_Slots[slot].buffer;
    command.size = std::min(m_CacheSize, m_FileSize - offset);
    command.offset = offset;
    command.kind = kAsyncReadFile;
    m_Slots[slot].blockIndex = block;
    manager->Request(command);
}

int32_t FileCacherRead::ChooseSlot(int32_t block)
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Slots[slot].blockIndex == block)
            return slot;
    }
    // A locked slot is never refilled: its block is still being read through
    // a cursor (an object read and the script read nested inside it lock two
    // blocks of one file at once). An unlocked slot whose read-ahead is still
    // in flight is waited for and reused.
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot)
    {
        if (!m_SlotCommands[slot].IsPending() && m_Slots[slot].locked == 0)
        {
            RequestBlock(slot, block);
            return slot;
        }
    }
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot)
    {
        if (m_Slots[slot].locked == 0)
        {
            if (AsyncReadManager* manager = GetAsyncReadManager())
                manager->WaitForCompletion(m_SlotCommands[slot]);
            RequestBlock(slot, block);
            return slot;
        }
    }
    return -1;
}

void FileCacherRead::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // A block at or past the end of the file has no bytes; handing out the slot
    // would show an earlier block's data as this one's.
    if (block < 0 || uint64_t(block) * m_CacheSize >= m_FileSize)
    {
        *start = *end = m_Slots[0].buffer;
        return;
    }
    const int32_t slot = ChooseSlot(block);
    if (slot < 0)
    {
        // More blocks locked at once than there are slots: the block is handed
        // out empty, so the cursor reports a failed read instead of showing
        // another block's bytes.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Could not read block %d of '%s': all %d cache blocks are locked", block, m_Path.c_str(),
                        kSlotCount);
        *start = *end = m_Slots[0].buffer;
        return;
    }
    // Read-ahead of the next block into a free slot, unless a slot has it.
    int32_t ahead = -1;
    for (int32_t other = 0; other < kSlotCount; ++other)
    {
        if (other == slot)
            continue;
        if (m_Slots[other].blockIndex == block + 1)
        {
            ahead = -1;
            break;
        }
        if (ahead < 0 && !m_SlotCommands[other].IsPending() && m_Slots[other].locked == 0)
            ahead = other;
    }
    if (ahead >= 0)
        RequestBlock(ahead, block + 1);

    AsyncReadCommand& command = m_SlotCommands[slot];
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCompletion(command);
    Slot& chosen = m_Slots[slot];
    const uint64_t offset = uint64_t(block) * m_CacheSize;
    const uint64_t size = std::min(m_CacheSize, m_FileSize - offset);
    if (command.status.load() != kAsyncReadDone || chosen.blockIndex != block || chosen.buffer == nullptr)
    {
        // A failed or short read: zeros, reported, and fetched again next time.
        if (chosen.buffer != nullptr)
            std::memset(chosen.buffer, 0, size);
        LogFailedRead(m_Path, offset, size);
        chosen.blockIndex = -1;
    }
    ++chosen.locked;
    *start = chosen.buffer;
    *end = chosen.buffer != nullptr ? chosen.buffer + size : nullptr;
}

void FileCacherRead::UnlockCacheBlock(int32_t block)
{
    // The slot holding the block first: a slot whose read failed (index -1)
    // only when none does.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const int32_t wanted = pass == 0 ? block : -1;
        for (Slot& slot : m_Slots)
        {
            if (slot.locked != 0 && slot.blockIndex == wanted)
            {
                --slot.locked;
                return;
            }
        }
    }
}
