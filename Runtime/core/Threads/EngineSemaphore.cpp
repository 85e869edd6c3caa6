/*
 * Wraps an unnamed, process-private POSIX semaphore: Signal adds one to its count, Wait takes one
 * or blocks, and Reset takes until none is left.
 */
#include "Runtime/core/Threads/EngineSemaphore.h"

#include <cerrno>

#include "Runtime/core/EngineLog.h"

EngineSemaphore::EngineSemaphore()
{
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        VELTO_LOG_ERROR("EngineSemaphore: sem_init failed: %d", errno);
}

EngineSemaphore::~EngineSemaphore()
{
    sem_destroy(&m_Semaphore);
}

void EngineSemaphore::Wait()
{
    // A signal handler interrupting the wait is not a signal of this semaphore.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void EngineSemaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        VELTO_LOG_ERROR("EngineSemaphore::Signal: sem_post failed: %d", errno);
}

void EngineSemaphore::Reset()
{
    // With the count at zero, sem_trywait fails with EAGAIN, which ends the loop; an interrupted
    // try is repeated.
    while (sem_trywait(&m_Semaphore) == 0 || errno == EINTR)
    {
    }
}

int EngineSemaphore::AvailableSignalsForTests()
{
    int value = 0;
    sem_getvalue(&m_Semaphore, &value);
    return value;
}
