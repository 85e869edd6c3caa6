#pragma once
// A counting semaphore that starts at 0. Safe between any threads; the owner
// destroys it once no thread waits on it any more.
#include <semaphore.h>

class EngineSemaphore
{
public:
    EngineSemaphore();
    ~EngineSemaphore();
    EngineSemaphore(const EngineSemaphore&) = delete;
    EngineSemaphore& operator=(const EngineSemaphore&) = delete;

    // Blocks until a signal is available and consumes it (no time-out).
    void Wait();
    // Makes one signal available, waking one waiter.
    void Signal();
    // Drops every available signal: the next Wait blocks until a new Signal.
    void Reset();
    // The signals a Wait would consume without blocking.
    int AvailableSignalsForTests();

private:
    sem_t m_Semaphore;
};
