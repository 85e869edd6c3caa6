#pragma once
// FileCacherRead: serves a file on disk as cache blocks for the block cursors,
// through the asynchronous reader. Four cache slots: locking a block also
// requests the next one into a free slot, so sequential reading overlaps file
// input with deserialization. Bulk reads of whole blocks bypass the slots.
//
// Locks are counted per slot, and a locked slot is never refilled: an object
// read keeps its block locked while a read nested in it (the script a script
// component names) locks other blocks of the same file, whose read-ahead then
// waits. Each of the two reads may straddle a block boundary, so up to four
// blocks are held at once. A lock beyond the slot count gets an empty block and
// an error, so the cursor reports a failed read rather than another block's
// bytes.
//
// Damage never shows as other data: a block at or beyond the end of the file is
// handed out empty, and a block or direct read that fails or comes back short is
// zero-filled and logged (the cursor's range check and the object's size check
// report the damage for the stream as well).
//
// Used by one thread at a time (the loading thread or the main thread); the file
// reads happen on the asynchronous reader's thread. Expects a running
// AsyncReadManager for its whole life.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/serialize/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    static constexpr int32_t kSlotCount = 4;

    // The path is made absolute; the file size is taken once, here.
    FileCacherRead(const char* path, uint64_t cacheSize);
    // Waits for the slot reads, frees the slots and closes the cached handle.
    ~FileCacherRead() override;

    bool Read(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }

    // The block a slot holds or is reading (-1 none). For tests.
    int32_t SlotBlockIndex(int32_t slot) const { return m_Slots[slot].blockIndex; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t blockIndex = -1;
        int32_t locked = 0; // cursors holding the block
    };

    // Queues the read of the block into the slot; nothing beyond the end.
    void RequestBlock(int32_t slot, int32_t block);
    int32_t ChooseSlot(int32_t block);

    uint64_t m_CacheSize;
    uint64_t m_FileSize;
    core::string m_Path;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_SlotCommands[kSlotCount];
    AsyncReadCommand m_DirectCommand;
};
