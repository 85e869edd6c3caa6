#pragma once
// AsyncReadManager: the one background thread ("AsyncReadManager") that reads
// files for the cache readers, keeping up to ten files open between requests.
//
// Commands are owned by their issuers, which keep them alive until they are
// completed; the manager only holds pointers. Any thread may issue commands;
// the reader thread alone opens, reads and closes files. Statuses and waiting
// flags change under the lock; a waiter blocks on its own command's semaphore,
// so commands of different issuers never wake each other. Waiting never times
// out.
//
// Lifetime: Initialize at engine start-up, Shutdown when the persistent manager
// shuts down (both on the main thread); GetAsyncReadManager is null outside.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/RecursiveLock.h"

class File;

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadPending = 1,
    kAsyncReadFailed = 2,
    kAsyncReadIdle = 3, // never issued
};

enum AsyncReadKind : int32_t
{
    kAsyncReadFile = 0,
    kAsyncCloseCachedFile = 1, // close the cached handle of the path
    kAsyncCloseAllFiles = 2,
};

struct AsyncReadCommand
{
    core::string path{kMemFile};
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{kAsyncReadIdle};
    int32_t kind = kAsyncReadFile;
    uint8_t waiting = 0;
    EngineSemaphore doneSemaphore;

    bool IsPending() const { return status.load() == kAsyncReadPending; }
};

class AsyncReadManager
{
public:
    static constexpr int32_t kCachedFileCount = 10;

    // Creates the global manager (File label) and starts its thread; nothing when
    // it already exists.
    static void Initialize();
    // Stops the thread after its current batch, closes every cached handle and
    // frees the manager.
    static void Shutdown();

    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Marks the command pending and queues it.
    void Request(AsyncReadCommand& command);
    // Returns at once unless the command is pending; otherwise blocks until it is
    // completed.
    void WaitForCompletion(AsyncReadCommand& command);
    // Closes the cached handle of the path (a close command, waited for).
    void CloseCachedFile(const core::string& path);

    // Whether a handle of the path is cached. For tests: call only while no
    // command is in flight.
    bool IsFileCached(const core::string& path) const;

private:
    struct CachedFile
    {
        File* file = nullptr;
        core::string path{kMemFile};
        int32_t stamp = 0;
    };

    static void* ThreadEntry(void* userData);
    void Start();
    void Stop();
    void ThreadLoop();
    void Execute(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, int32_t status);
    File* OpenCachedFile(const core::string& path);
    void CloseFile(const core::string& path);
    void CloseAllFiles();
    void CloseEntry(CachedFile& entry);

    dynamic_array<AsyncReadCommand*> m_Queue;
    RecursiveLock m_Lock;
    EngineThread m_Thread;
    EngineSemaphore m_WakeSemaphore;
    CachedFile m_Files[kCachedFileCount];
    int32_t m_UseCounter;
};

AsyncReadManager* GetAsyncReadManager();
