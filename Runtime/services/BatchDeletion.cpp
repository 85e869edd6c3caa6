/*
 * Destroys objects in two steps: a commit unregisters a batch under the registry lock, then passes
 * the pointers through a ring stream to a worker thread that deletes them. The batch's own slots
 * are temporary memory, copied into the stream at commit. Starting and stopping the thread is tied
 * to the runtime initialisation table. With no thread, the committing thread does the deleting
 * itself.
 */
#include "Runtime/services/BatchDeletion.h"

#include <new>

#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// With 8-byte pointers a full record takes 4 bytes of count, 4 of padding and 256 * 8 of pointers,
// 2056 in all, so the ring has room for about 500 of them.
constexpr uint32_t kBatchDeleteStreamBytes = 1048576;
const char kBatchDeleteThreadName[] = "BatchDeleteObje"; // "BatchDeleteObjects" cut to 15 characters

// The thread and its stream live in one block, which is also the thread's user data, so the block
// must outlive the join.
struct BatchDeleteThread
{
    EngineThread thread;
    ThreadedStreamBuffer stream{kStreamThreadedRing, kBatchDeleteStreamBytes, kMemGarbageCollector};
};

BatchDeleteThread* s_BatchDeleteThread = nullptr;
DeletionBatchObserver s_DeletionBatchObserver = nullptr;

void* BatchDeleteThreadMain(void* userData)
{
    ThreadedStreamBuffer& stream = static_cast<BatchDeleteThread*>(userData)->stream;
    for (;;)
    {
        const int32_t count = stream.ReadValueType<int32_t>();
        if (count <= 0)
        {
            stream.ReleaseReads();
            break;
        }
        // The alignment of 8 must match the one CommitDeletionBatch writes with, or the pointers
        // would be read from the wrong offset.
        const auto* slots = static_cast<Object* const*>(stream.GetReadData(sizeof(Object*) * count, 8));
        for (int32_t i = 0; slots != nullptr && i < count; ++i)
        {
            if (slots[i] != nullptr)
                DeleteObjectAfterUnregister(slots[i]);
        }
        // The slots point into the stream's memory, so the record is released only after its last
        // object is deleted.
        stream.ReleaseReads();
    }
    return nullptr;
}

void StartBatchDeleteThreadAtStartup(void*)
{
    StartBatchDeleteThread();
}

void StopBatchDeleteThreadAtShutdown(void*)
{
    StopBatchDeleteThread();
}

// The thread lives from engine start (before any scene loads) to shutdown.
[[maybe_unused]] const int s_BatchDeleteThreadRegistered =
    RuntimeInitRegistration(0, &StartBatchDeleteThreadAtStartup, &StopBatchDeleteThreadAtShutdown, 0, nullptr);
} // namespace

void StartBatchDeleteThread()
{
    if (s_BatchDeleteThread != nullptr)
        return;
    // The block is built by placement new in labelled memory. That is why StopBatchDeleteThread
    // runs the destructor by hand and frees with the same label.
    void* memory = AllocateLabeled(sizeof(BatchDeleteThread), alignof(BatchDeleteThread), kMemGarbageCollector,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_BatchDeleteThread = new (memory) BatchDeleteThread();
    s_BatchDeleteThread->thread.SetName(kBatchDeleteThreadName);
    s_BatchDeleteThread->thread.SetPriorityLevel(kThreadPriorityBelowDefault);
    s_BatchDeleteThread->thread.Start(&BatchDeleteThreadMain, s_BatchDeleteThread, 0, -1);
}

void StopBatchDeleteThread()
{
    if (s_BatchDeleteThread == nullptr)
        return;
    // The stop record queues behind the batches already submitted, so they are deleted first. The
    // join must come before the destructor, since the loop still uses the stream until it returns.
    s_BatchDeleteThread->stream.WriteValueType<int32_t>(0);
    s_BatchDeleteThread->stream.SubmitWrites();
    s_BatchDeleteThread->thread.Join(true);
    s_BatchDeleteThread->~BatchDeleteThread();
    FreeLabeled(s_BatchDeleteThread, kMemGarbageCollector);
    s_BatchDeleteThread = nullptr;
}

bool IsBatchDeleteThreadRunning()
{
    return s_BatchDeleteThread != nullptr;
}

void BeginDeletionBatch(DeletionBatch& batch, int32_t count)
{
    // A count of 600 gives 256 slots, 40 gives 40, and 0 or a negative count gives none. If the
    // allocation fails, the capacity drops to 0 as well.
    const int32_t capacity = count < kDeletionBatchMaxObjects ? (count > 0 ? count : 0) : kDeletionBatchMaxObjects;
    batch.capacity = capacity;
    batch.used = 0;
    batch.slots = capacity == 0
                      ? nullptr
                      : static_cast<Object**>(AllocateLabeled(sizeof(Object*) * capacity, alignof(Object*),
                                                              kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (batch.slots == nullptr)
        batch.capacity = 0;
    for (int32_t i = 0; i < batch.capacity; ++i)
        batch.slots[i] = nullptr;
}

void AddToDeletionBatch(Object* object, DeletionBatch& batch)
{
    if (object == nullptr)
        return;
    DetachFromPersistentFile(object);
    // A batch begun with no capacity also lands here on its first object: 0 >= 0 commits the empty
    // batch and begins one of 256.
    if (batch.used >= batch.capacity)
    {
        CommitDeletionBatch(batch);
        BeginDeletionBatch(batch, kDeletionBatchMaxObjects);
    }
    if (batch.slots != nullptr)
        batch.slots[batch.used++] = object;
}

void CommitDeletionBatch(DeletionBatch& batch)
{
    // Taken apart first: the observer and the unregistration may reach code
    // that begins and commits batches of its own.
    const DeletionBatch taken = batch;
    batch = DeletionBatch();
    if (s_DeletionBatchObserver != nullptr)
        s_DeletionBatchObserver(taken.capacity, taken.used, taken.slots);
    {
        // One lock covers the whole batch and is released before any object is deleted or written
        // to the stream.
        ObjectRegistryLockScope lock;
        for (int32_t i = 0; i < taken.used; ++i)
        {
            if (taken.slots[i] != nullptr)
                Object::Unregister(taken.slots[i]);
        }
    }
    for (int32_t i = taken.used; i < taken.capacity; ++i)
        taken.slots[i] = nullptr;

    // A count of 0 would stop the thread: an empty batch writes nothing.
    Object** streamSlots = nullptr;
    if (s_BatchDeleteThread != nullptr && taken.used > 0)
    {
        ThreadedStreamBuffer& stream = s_BatchDeleteThread->stream;
        stream.WriteValueType<int32_t>(taken.used);
        streamSlots =
            static_cast<Object**>(stream.GetWriteData(sizeof(Object*) * static_cast<uint32_t>(taken.used), 8));
        for (int32_t i = 0; streamSlots != nullptr && i < taken.used; ++i)
            streamSlots[i] = taken.slots[i];
        stream.SubmitWrites();
    }
    // The pointer is still null when no thread runs or the batch is empty. The objects are then
    // deleted here, and for an empty batch the loop does nothing.
    if (streamSlots == nullptr)
    {
        for (int32_t i = 0; i < taken.used; ++i)
        {
            if (taken.slots[i] != nullptr)
                DeleteObjectAfterUnregister(taken.slots[i]);
        }
    }
    if (taken.slots != nullptr)
        FreeLabeled(taken.slots, kMemTempAlloc);
}

// 600 IDs go out as batches of 256, 256 and 88. Each batch looks its IDs up only when its turn
// comes, so objects destroyed by an earlier commit are no longer found.
void DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count)
{
    int32_t next = 0;
    while (count - next > 0)
    {
        DeletionBatch batch;
        BeginDeletionBatch(batch, count - next);
        // IDs remain at this point, so a capacity of 0 means the allocation failed. Leaving the
        // loop keeps it from spinning without progress.
        if (batch.capacity == 0)
            break;
        for (int32_t i = 0; i < batch.capacity; ++i)
            batch.slots[i] = FindInstanceIDInMemory(instanceIDs[next + i]);
        batch.used = batch.capacity;
        next += batch.capacity;
        CommitDeletionBatch(batch);
    }
}

void SetDeletionBatchObserver(DeletionBatchObserver observer)
{
    s_DeletionBatchObserver = observer;
}
