#pragma once
// Thread identity: the calling thread and the main thread.
#include <pthread.h>

using ThreadId = pthread_t;

ThreadId CurrentThreadId();
// Written during static initialisation (which runs on the main thread) and again
// by runtime start-up.
void RecordMainThreadId();
ThreadId MainThreadId();
bool IsMainThread();

// Sleeps; 0 gives up the processor once, a negative time returns at once.
void SleepSeconds(double seconds);
// One processor spin-wait hint.
void SpinWaitPause();
