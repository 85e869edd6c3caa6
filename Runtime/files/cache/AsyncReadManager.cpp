/*
 * Runs file reads on one background thread. Request queues a command under the lock and signals
 * the wake semaphore; ThreadLoop takes the whole queue, executes it in order and finishes each
 * command through Complete. While the thread runs, only it touches the cached file handles, so
 * closing one is also a command and needs no lock on the cache. Stop joins the thread first and
 * then fails whatever is still queued.
 */
#include "Runtime/files/cache/AsyncReadManager.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/File.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;
} // namespace

AsyncReadManager* GetAsyncReadManager()
{
    return s_AsyncReadManager;
}

void AsyncReadManager::Initialize()
{
    if (s_AsyncReadManager != nullptr)
        return;
    s_AsyncReadManager = VELTO_NEW(AsyncReadManager, kMemFile);
    if (s_AsyncReadManager != nullptr)
        s_AsyncReadManager->Start();
}

void AsyncReadManager::Shutdown()
{
    if (s_AsyncReadManager == nullptr)
        return;
    // The destructor calls Stop again, which is harmless: by then the thread is not running, the
    // queue is empty and the cache slots are closed.
    s_AsyncReadManager->Stop();
    VELTO_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager::AsyncReadManager()
    : m_Queue(kMemFile)
    , m_UseCounter(0)
{
    m_Queue.Reserve(16);
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
}

void AsyncReadManager::Start()
{
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Start(&AsyncReadManager::ThreadEntry, this, 0, -1);
}

void AsyncReadManager::Stop()
{
    if (m_Thread.IsRunning())
    {
        // The request goes first so that the woken loop sees it.
        m_Thread.RequestStop();
        m_WakeSemaphore.Signal();
        // After the join no other thread uses the file slots, so CloseAllFiles below may run on
        // the calling thread.
        m_Thread.Join(true);
    }
    // Commands queued after the last batch would leave their issuers waiting for
    // ever; they fail instead.
    dynamic_array<AsyncReadCommand*> leftover(kMemFile);
    {
        RecursiveLockScope lock(m_Lock);
        leftover = m_Queue;
        m_Queue.Clear();
    }
    for (AsyncReadCommand* command : leftover)
        Complete(*command, kAsyncReadFailed);
    CloseAllFiles();
}

void* AsyncReadManager::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        RecursiveLockScope lock(m_Lock);
        // Set in the same locked section that queues the command; set any later, it could
        // overwrite the result of a read that had already finished.
        command.status.store(kAsyncReadPending);
        m_Queue.PushBack(&command);
    }
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    if (command.status.load() != kAsyncReadPending)
        return;
    {
        RecursiveLockScope lock(m_Lock);
        // Checked again under the lock that Complete holds. Either the command is finished and
        // there is nothing to wait for, or waiting is set before Complete looks at it, so the
        // signal cannot be missed.
        if (command.status.load() != kAsyncReadPending)
            return;
        command.waiting = 1;
    }
    command.doneSemaphore.Wait();
    RecursiveLockScope lock(m_Lock);
    command.waiting = 0;
}

// Commands run in queue order, so reads queued earlier for this path finish before its handle is
// closed. The command can live on the stack because the wait outlasts its use.
void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    AsyncReadCommand command;
    command.path = path;
    command.kind = kAsyncCloseCachedFile;
    Request(command);
    WaitForCompletion(command);
}

// Each wake-up drains the queue, so two requests made before the thread wakes are served together
// and the second signal finds an empty batch. Commands run outside the queue lock, so others can
// be queued during a slow read. A stop request is noticed only between batches.
void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.Reserve(16);
    while (!m_Thread.IsStopRequested())
    {
        m_WakeSemaphore.Wait();
        {
            RecursiveLockScope lock(m_Lock);
            batch = m_Queue;
            m_Queue.Clear();
        }
        for (AsyncReadCommand* command : batch)
            Execute(*command);
        batch.Clear();
    }
}

void AsyncReadManager::Execute(AsyncReadCommand& command)
{
    switch (command.kind)
    {
    case kAsyncCloseAllFiles:
        CloseAllFiles();
        Complete(command, kAsyncReadDone);
        return;
    case kAsyncCloseCachedFile:
        CloseFile(command.path);
        Complete(command, kAsyncReadDone);
        return;
    default:
        break;
    }
    File* file = OpenCachedFile(command.path);
    if (file == nullptr)
    {
        Complete(command, kAsyncReadFailed);
        return;
    }
    const uint64_t read = file->ReadAt(command.offset, command.buffer, command.size);
    // A short read counts as a failure: 60 bytes out of 100 requested gives kAsyncReadFailed,
    // though the buffer may have been partly written.
    Complete(command, read == command.size ? kAsyncReadDone : kAsyncReadFailed);
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int32_t status)
{
    RecursiveLockScope lock(m_Lock);
    // An issuer that is not waiting may see the status change without the
    // lock and reuse or destroy the command at once (a close command lives on
    // its issuer's stack): the command is not touched after the store unless
    // its issuer blocks on the semaphore, which it leaves only under the lock.
    const bool wake = command.waiting != 0;
    command.status.store(status);
    if (wake)
        command.doneSemaphore.Signal();
}

// Reuses an open handle or replaces the least recently used slot. With stamps 1 to 10 in the ten
// slots, a hit on the first raises it to 11, so the next miss replaces the slot stamped 2.
File* AsyncReadManager::OpenCachedFile(const core::string& path)
{
    ++m_UseCounter;
    for (CachedFile& entry : m_Files)
    {
        if (entry.file != nullptr && entry.path == path)
        {
            entry.stamp = m_UseCounter;
            return entry.file;
        }
    }
    CachedFile* oldest = &m_Files[0];
    for (CachedFile& entry : m_Files)
    {
        if (entry.stamp < oldest->stamp)
            oldest = &entry;
    }
    // Closed before the new file is opened, so the slot is left empty if opening fails.
    CloseEntry(*oldest);
    File* file = VELTO_NEW(File, kMemFile);
    if (file != nullptr && file->Open(path, kFileModeRead, 0))
    {
        oldest->file = file;
        oldest->path = path;
        oldest->stamp = m_UseCounter;
        return file;
    }
    VELTO_DELETE(file, kMemFile);
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not open file %s for read", path.c_str());
    return nullptr;
}

void AsyncReadManager::CloseEntry(CachedFile& entry)
{
    if (entry.file != nullptr)
    {
        entry.file->Close();
        VELTO_DELETE(entry.file, kMemFile);
        entry.file = nullptr;
    }
    entry.path.clear();
    // Used slots have stamps from 1 upwards, so an empty slot at 0 is picked before an open file
    // is evicted.
    entry.stamp = 0;
}

void AsyncReadManager::CloseFile(const core::string& path)
{
    for (CachedFile& entry : m_Files)
    {
        if (entry.file != nullptr && entry.path == path)
        {
            CloseEntry(entry);
            return;
        }
    }
}

void AsyncReadManager::CloseAllFiles()
{
    for (CachedFile& entry : m_Files)
        CloseEntry(entry);
}

bool AsyncReadManager::IsFileCached(const core::string& path) const
{
    for (const CachedFile& entry : m_Files)
    {
        if (entry.file != nullptr && entry.path == path)
            return true;
    }
    return false;
}
