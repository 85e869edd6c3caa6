#pragma once
// Batch deletion: destroyed objects are unregistered on the main thread (so
// nothing reaches them by instance ID any more) and their pointers written, at
// most 256 per batch, into a stream that the thread "BatchDeleteObjects" reads,
// running each destructor and freeing the memory there.
//
// Stream record per batch: int32 count (0 stops the thread), padding to 8,
// count object pointers (null entries allowed).
//
// A batch gathers its pointers in memory of its own and writes its record only
// when it is committed. Collecting a hierarchy reaches scripts and log
// listeners, which may destroy other objects and so open and commit further
// batches while one is still open; were the open batch's slots reserved in the
// stream, the nested commit would hand the thread objects that are still
// registered.
//
// Main thread only, except the thread's own loop. Without a running thread
// (before start-up, after shutdown, in tests that do not start it) a commit
// frees its objects on the calling thread, so nothing is ever lost.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"

constexpr int32_t kDeletionBatchMaxObjects = 256;

struct DeletionBatch
{
    int32_t capacity = 0;
    int32_t used = 0;
    Object** slots = nullptr; // temporary memory until the commit
};

void StartBatchDeleteThread();
// Delivers the count-0 record after every earlier batch and joins the thread.
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

// Begins a batch for min(count, 256) objects.
void BeginDeletionBatch(DeletionBatch& batch, int32_t count);
// Persistent objects are detached from their file first; a full batch is
// committed and a new one of 256 begun.
void AddToDeletionBatch(Object* object, DeletionBatch& batch);
// Unregisters every object of the batch under the registry lock, nulls the
// unused slots and hands the batch over: its used slots go to the thread as one
// record (nothing when none is used), or, without a thread, are freed here.
void CommitDeletionBatch(DeletionBatch& batch);

// The live objects of the IDs (never loaded), in batches; a dead ID leaves a
// null slot.
void DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count);

// Tests watch each commit: the capacity, the used count and the slots.
using DeletionBatchObserver = void (*)(int32_t capacity, int32_t used, Object* const* slots);
void SetDeletionBatchObserver(DeletionBatchObserver observer);
