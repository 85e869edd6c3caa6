/*
 * Wraps a recursive pthread mutex.
 */
#include "Runtime/core/Threads/RecursiveLock.h"

RecursiveLock::RecursiveLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

RecursiveLock::~RecursiveLock()
{
    pthread_mutex_destroy(&m_Mutex);
}

void RecursiveLock::Acquire()
{
    pthread_mutex_lock(&m_Mutex);
}

void RecursiveLock::Release()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool RecursiveLock::TryAcquire()
{
    // Also succeeds when the calling thread already holds the lock; each success needs its own
    // Release.
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

void RecursiveLock::WaitUntilFree()
{
    // Another thread may take the lock right after Release, so the result is only momentary.
    Acquire();
    Release();
}
