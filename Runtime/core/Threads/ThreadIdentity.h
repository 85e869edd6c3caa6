#pragma once
// Thread identity (the calling thread, the main thread), sleeping and spinning.
// Every function here may be called on any thread.
#include <cstdint>
#include <pthread.h>

using ThreadId = pthread_t;

ThreadId CurrentThreadId();
// Written during static initialisation (which runs on the main thread) and again
// by runtime start-up.
void RecordMainThreadId();
ThreadId MainThreadId();
bool IsMainThread();

// Sleeps; 0 (or anything under a microsecond) gives up the processor once, a
// negative time returns at once.
void SleepSeconds(double seconds);

// The interval SleepSeconds hands the kernel: whole seconds from the
// single-precision value rounded toward minus infinity, the rest truncated to
// whole microseconds. Nanoseconds always lie in 0..999999999.
struct SleepInterval
{
    int64_t seconds;
    int64_t nanoseconds;
};
SleepInterval SleepIntervalForSeconds(double seconds);

// One processor spin-wait hint.
void SpinWaitPause();

// Platform switch kept for callers shared with other platforms; always false here.
bool QueryPlatformFlag();
