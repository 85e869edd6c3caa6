#pragma once
// The engine's job system: one JobWorkerQueue ("Velto Job System", workers
// "Worker Thread") started during player start-up, and the submit and wait
// operations that work on it.
//
// Submitting into a sync point that still holds work waits for that work
// first. Without a job system (before StartJobSystem, after StopJobSystem) the
// submit operations run the jobs at once on the calling thread and leave the
// sync point empty, as a system without workers would.
//
// Threading: StartJobSystem and StopJobSystem on the main thread; everything
// else on any thread while the job system runs.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

class JobWorkerQueue;

// The engine queue; null before StartJobSystem and after StopJobSystem.
JobWorkerQueue* JobWorkerQueueInstance();
bool JobSystemExists();

// One fewer than the processors, within 0..128, and at least 1.
int32_t DefaultJobWorkerCount(int32_t processorCount);

// Starts the engine queue with the default worker count, then the background
// worker. StopJobSystem stops both, the background worker first.
void StartJobSystem();
void StopJobSystem();
// The engine queue alone, with the given number of workers (0..128).
bool CreateJobSystemQueue(int32_t workerCount);
void DestroyJobSystemQueue();

void SubmitJob(JobSyncPoint& syncPoint, JobFunction function, void* data, uint32_t flags);
void SubmitJobAfter(JobSyncPoint& syncPoint, JobFunction function, void* data, JobSyncPoint dependency, uint32_t flags);
void SubmitParallelJob(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                       JobFunction combine, uint32_t flags);
void SubmitParallelJobAfter(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                            JobSyncPoint dependency, JobFunction combine, uint32_t flags);
// One group of count plain jobs in array order. With count 0 nothing happens
// and the sync point is left as it was.
void SubmitJobListAfter(JobSyncPoint& syncPoint, const JobListEntry* jobs, uint32_t count, JobSyncPoint dependency,
                        uint32_t flags);
void SubmitJobList(JobSyncPoint& syncPoint, const JobListEntry* jobs, uint32_t count, uint32_t flags);

void WaitJobSyncPoint(JobSyncPoint& syncPoint);
void WaitJobSyncPointKeep(const JobSyncPoint& syncPoint);
bool IsJobSyncPointDone(const JobSyncPoint& syncPoint);
void ResetJobSyncPoint(JobSyncPoint& syncPoint);
// Runs one job of the engine queue on the calling thread; true when one ran.
bool HelpRunOneJob();
