#pragma once
// Takes queued events into four session containers on the handler's worker,
// closes a container when it is full, when an event asks for it or on a
// flush, writes closed containers to the archive and hands them to its
// listener (the dispatcher). With all four containers in use an event is
// dropped and counted.
//
// Threading: QueueEvent, Pause, Flush and Stop on the client's thread; the
// intake, flushes and closes run as worker jobs. Stop closes the last
// container on the caller's thread only when no intake job is pending.
#include <atomic>
#include <cstdint>

#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/core/Threads/RecursiveLock.h"

namespace VeltoEngine::CloudWebService
{
class ICloudJobScheduler;

class IDataProducerListener
{
public:
    virtual void OnSessionStarted(SessionContainer& container) = 0;
    virtual void OnSessionClosed(SessionContainer& container) = 0;

protected:
    ~IDataProducerListener() = default;
};

class SessionEventManager
{
public:
    static constexpr int32_t kContainerCount = 4;

    enum State : uint32_t
    {
        kNone = 0,
        kStarted = 1,
        kPaused = 2,
        kInitialized = 3,
    };

    SessionEventManager() = default;
    SessionEventManager(const SessionEventManager&) = delete;
    SessionEventManager& operator=(const SessionEventManager&) = delete;

    bool Initialize(const core::string& archiveRoot, ICloudJobScheduler* scheduler);
    bool Shutdown();
    bool Start(const core::string& headerText, int32_t maxEventsPerContainer, int32_t flushTimeoutSeconds);
    bool Pause(bool flushNow);
    bool Stop();
    bool Flush();
    // Takes a reference on the event for the intake job.
    bool QueueEvent(SerializedEvent* event);
    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsFlushPending() const { return m_FlushPending.load(std::memory_order_acquire) != 0; }
    int32_t GetFlushTimeoutSeconds() const { return m_FlushTimeoutSeconds; }
    // Events dropped because every container was in use.
    uint64_t GetDroppedEventCount() const { return m_DroppedEvents.load(std::memory_order_relaxed); }
    // Worker-side state, for tests that drained the worker.
    const SessionContainer& GetContainer(int32_t index) const { return m_Containers[index]; }
    int32_t GetCurrentIndex() const { return m_Current; }

private:
    struct IntakeJob
    {
        SessionEventManager* manager;
        SerializedEvent* event;
    };
    static void RunIntakeJob(void* data);
    static void RunFlushJob(void* data);

    bool OpenContainer();
    bool AddEvent(SerializedEvent& event);
    void FlushCurrent();
    void CloseContainer(SessionContainer& container);
    bool IsRunning() const;

    std::atomic<uint32_t> m_State{kNone};
    int32_t m_MaxEventsPerContainer = 0;
    int32_t m_FlushTimeoutSeconds = 0;
    core::string m_HeaderText;
    RecursiveLock m_Lock;
    ICloudJobScheduler* m_Scheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    SessionContainer m_Containers[kContainerCount];
    int32_t m_Current = kContainerCount;
    std::atomic<int32_t> m_PendingIntake{0};
    std::atomic<int32_t> m_FlushPending{0};
    std::atomic<uint64_t> m_DroppedEvents{0};
};
} // namespace VeltoEngine::CloudWebService
