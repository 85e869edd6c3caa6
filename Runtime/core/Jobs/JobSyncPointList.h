#pragma once
// Sync-point lists: several parallel submissions collected into one sync
// point. While a list is open, the holder carries the list instead of a group
// and may only be passed to SubmitParallelJobIntoList and
// EndJobSyncPointList. Ending the list schedules one job that waits for every
// listed sync point; the holder then waits on that job like on any other.
//
// Threading: a holder belongs to one thread; the list's memory is temporary
// job memory (TempJobAlloc), freed by that waiting job.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

bool IsJobSyncPointListOpen(const JobSyncPoint& holder);

// Waits for and clears what the holder held; with a capacity above 0 opens a
// list with room for that many sync points.
void BeginJobSyncPointList(JobSyncPoint& holder, int32_t capacity);
// SubmitParallelJobAfter into a fresh sync point appended to the open list.
void SubmitParallelJobIntoList(JobSyncPoint& holder, JobIndexedFunction function, void* data, uint32_t count,
                               JobSyncPoint dependency, JobFunction combine, uint32_t flags);
// Closes the list: the holder receives the sync point of the job that waits
// for the listed work. Does nothing when no list is open.
void EndJobSyncPointList(JobSyncPoint& holder, uint32_t flags);
// For a holder that still carries an open list: whether every listed sync
// point is done; a wait for every listed sync point that leaves the list
// open; and closing the list without scheduling anything (after waiting for
// the listed work when asked), which frees it and clears the holder. All of
// them do nothing (or answer true) when no list is open.
bool AreJobSyncPointListEntriesDone(const JobSyncPoint& holder);
void WaitJobSyncPointListEntries(const JobSyncPoint& holder);
void DiscardJobSyncPointList(JobSyncPoint& holder, bool waitFirst);
// The job body behind EndJobSyncPointList: waits for every listed sync point
// in order, then frees the list.
void WaitJobSyncPointList(void* list);
