#pragma once
// The engine-wide mutex: any thread may take it, and the same thread may take it
// again as long as it releases it as often.
#include <pthread.h>

class RecursiveLock
{
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Acquire();
    void Release();
    bool TryAcquire();
    // Returns once no other thread holds the lock.
    void WaitUntilFree();

private:
    pthread_mutex_t m_Mutex;
};

class RecursiveLockScope
{
public:
    explicit RecursiveLockScope(RecursiveLock& lock)
        : m_Lock(&lock)
    {
        m_Lock->Acquire();
    }
    ~RecursiveLockScope() { m_Lock->Release(); }
    RecursiveLockScope(const RecursiveLockScope&) = delete;
    RecursiveLockScope& operator=(const RecursiveLockScope&) = delete;

private:
    RecursiveLock* m_Lock;
};
