#pragma once
// FileCacherRead: serves a file on disk as cache blocks for the block cursors,
// through the asynchronous reader. kSlotCount cache slots stay for the file's
// life: locking a block also requests the next one into a free slot, so
// sequential reading overlaps file input with deserialization. Bulk reads of
// whole blocks bypass the slots.
//
// Locks are counted per slot, and a locked slot is never refilled. Object reads
// nest: a read may produce an object that needs another one of the same file at
// once (a script component's script, a script component a field names that is
// stored further on, that component's own references), and each of them keeps
// its cursor's block locked until it ends. There is no fixed depth to that, so a
// lock that finds every slot held gets a slot of its own, made for it and freed
// when its last lock goes: a lock is never refused for the depth of nesting, and
// the cache outside nested reads stays at kSlotCount blocks (within them, one
// more block per read held beyond the slots).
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
#include <deque>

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
    int32_t SlotBlockIndex(int32_t slot) const { return m_Slots[size_t(slot)].blockIndex; }
    // The block buffers allocated now: kSlotCount, plus one per nested lock
    // beyond them. For tests.
    int32_t AllocatedBlockCount() const;

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t blockIndex = -1;
        int32_t locked = 0; // cursors holding the block
        // The last read into the buffer failed: zeros, fetched again by the
        // next lock that finds the slot free.
        bool failed = false;
        AsyncReadCommand command;
    };

    // Queues the read of the block into the slot; nothing beyond the end.
    void RequestBlock(int32_t slot, int32_t block);
    int32_t ChooseSlot(int32_t block);
    // A slot beyond the kept ones for a lock that finds them all held.
    int32_t AddNestedSlot(int32_t block);

    uint64_t m_CacheSize;
    uint64_t m_FileSize;
    core::string m_Path;
    // The first kSlotCount are kept; the others serve nested locks and hold a
    // buffer only while locked. A deque: a slot's read command must not move
    // while the reader's thread fills it.
    std::deque<Slot> m_Slots;
    AsyncReadCommand m_DirectCommand;
};
