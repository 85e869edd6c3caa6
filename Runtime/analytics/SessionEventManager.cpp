/*
 * Sorts queued events into containers by group, then closes each container to the archive and the
 * listener. QueueEvent counts an event as pending and hands it to the scheduler; its job runs
 * AddEvent, which finds or opens the current container and may close it. Pause and Flush queue
 * their close as a job as well, so it runs where the intake runs. m_Current equal to
 * kContainerCount means no container is open. Initialize must come before Start, and Start before
 * events are accepted.
 */
#include "Runtime/analytics/SessionEventManager.h"

#include <cstdio>

#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/memory/MemoryManager.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
constexpr uint32_t kDispatchTypeLines = 2;
constexpr uint32_t kDispatchTypeSingle = 3;

// Events may share a container only when this text matches: empty for plain events, "2" for
// kDispatchTypeLines, "3|" and the url for kDispatchTypeSingle.
core::string GroupTextOf(const SerializedEvent& event)
{
    if (event.dispatchType == kDispatchTypeSingle)
    {
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%u|", kDispatchTypeSingle);
        core::string group(prefix, kMemCloudService);
        group.Append(event.url);
        return group;
    }
    if (event.dispatchType == kDispatchTypeLines)
        return core::string("2", kMemCloudService);
    return core::string(kMemCloudService);
}
} // namespace

bool SessionEventManager::Initialize(const core::string& archiveRoot, ICloudJobScheduler* scheduler)
{
    if (GetState() != kNone)
        return false;
    m_Scheduler = scheduler;
    m_Current = kContainerCount;
    for (int32_t i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        container.Reset();
        container.index = static_cast<uint16_t>(i);
        container.owner = this;
        container.archiveRoot = archiveRoot;
    }
    // Stored last with release, so a thread that reads this state through GetState also sees the
    // fields set above.
    m_State.store(kInitialized, std::memory_order_release);
    return true;
}

bool SessionEventManager::Shutdown()
{
    if (GetState() == kNone)
        return false;
    m_State.store(kNone, std::memory_order_release);
    return true;
}

bool SessionEventManager::Start(const core::string& headerText, int32_t maxEventsPerContainer,
                                int32_t flushTimeoutSeconds)
{
    const uint32_t state = GetState();
    if (state == kNone)
        return false;
    // A second Start ignores its arguments; only a stopped or paused manager takes a new header
    // and limits.
    if (state == kStarted)
        return true;
    m_HeaderText = headerText;
    m_MaxEventsPerContainer = maxEventsPerContainer;
    m_FlushTimeoutSeconds = flushTimeoutSeconds;
    m_FlushPending.store(0, std::memory_order_release);
    m_State.store(kStarted, std::memory_order_release);
    return true;
}

bool SessionEventManager::Pause(bool flushNow)
{
    if (GetState() != kStarted)
        return false;
    m_State.store(kPaused, std::memory_order_release);
    if (flushNow)
        m_Scheduler->QueueJob(RunFlushJob, this);
    return true;
}

bool SessionEventManager::Stop()
{
    if (!IsRunning())
        return false;
    m_State.store(kInitialized, std::memory_order_release);
    m_FlushPending.store(0, std::memory_order_release);
    // While intake jobs are pending the container is left to the last of them, which closes it in
    // AddEvent. The state is already kInitialized, so this close saves the events without calling
    // the listener.
    if (m_PendingIntake.load(std::memory_order_acquire) == 0 && m_Current != kContainerCount)
        CloseContainer(m_Containers[m_Current]);
    return true;
}

bool SessionEventManager::Flush()
{
    if (GetState() == kNone)
        return false;
    m_Scheduler->QueueJob(RunFlushJob, this);
    return true;
}

bool SessionEventManager::QueueEvent(SerializedEvent* event)
{
    if (event == nullptr || !IsRunning())
        return false;
    // Counted before queueing, because the job may run and subtract its one before QueueJob
    // returns.
    m_PendingIntake.fetch_add(1, std::memory_order_acq_rel);
    event->owner = this;
    event->AddRef();
    IntakeJob* job = VELTO_NEW(IntakeJob, kMemCloudService, IntakeJob{this, event});
    if (!m_Scheduler->QueueJob(RunIntakeJob, job))
    {
        event->Release();
        VELTO_DELETE(job, kMemCloudService);
        m_PendingIntake.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

bool SessionEventManager::IsRunning() const
{
    const uint32_t state = GetState();
    return state == kStarted || state == kPaused;
}

void SessionEventManager::RunIntakeJob(void* data)
{
    IntakeJob* job = static_cast<IntakeJob*>(data);
    SessionEventManager* manager = job->manager;
    if (!manager->AddEvent(*job->event))
        manager->m_DroppedEvents.fetch_add(1, std::memory_order_relaxed);
    job->event->Release();
    VELTO_DELETE(job, kMemCloudService);
    // Subtracted last, so a count of 1 during AddEvent means this job is the only one left. The
    // manager was copied out because the job is already freed here.
    manager->m_PendingIntake.fetch_sub(1, std::memory_order_acq_rel);
}

void SessionEventManager::RunFlushJob(void* data)
{
    static_cast<SessionEventManager*>(data)->FlushCurrent();
}

// Takes the first container not in use and copies the header into it, so a later Start with
// another text leaves it unchanged.
bool SessionEventManager::OpenContainer()
{
    for (SessionContainer& container : m_Containers)
    {
        if (container.inUse)
            continue;
        RecursiveLockScope scope(m_Lock);
        container.inUse = true;
        container.headerText = m_HeaderText;
        container.headerDirty = true;
        m_Current = container.index;
        return true;
    }
    m_Current = kContainerCount;
    return false;
}

bool SessionEventManager::AddEvent(SerializedEvent& event)
{
    const core::string group = GroupTextOf(event);
    // Closing a container clears m_Current, so the next pass opens an empty one, which accepts any
    // group, or gives up when all are in use.
    for (;;)
    {
        if (m_Current == kContainerCount && !OpenContainer())
            return false;
        SessionContainer& container = m_Containers[m_Current];
        if (group.empty() && container.groupText.empty())
            break;
        if (container.GetEventCount() == 0)
        {
            container.groupText = group;
            container.headerDirty = true;
            break;
        }
        // A single-URL event always gets a container of its own, and groups
        // never share one.
        if (event.dispatchType != kDispatchTypeSingle && core::string::Compare(group, container.groupText) == 0)
            break;
        CloseContainer(container);
    }

    SessionContainer& container = m_Containers[m_Current];
    container.AddEvent(&event);
    // The signed compare keeps a negative limit negative. With a limit of 3 the third event fills
    // the container; with 0 or less every event does.
    bool full = static_cast<int64_t>(container.GetEventCount()) >= m_MaxEventsPerContainer;
    if (IsRunning())
    {
        if ((event.flags & kEventDispatchAtOnce) != 0)
            full = true;
        else if ((event.flags & kEventSaveAtOnce) != 0)
        {
            container.SaveAll();
            if (m_Listener != nullptr && container.GetEventCount() == 1)
                m_Listener->OnSessionStarted(container);
        }
        if (!container.flushPending && !full)
        {
            container.flushPending = true;
            m_FlushPending.store(1, std::memory_order_release);
            return true;
        }
        if (full)
            CloseContainer(container);
        return true;
    }
    // The manager has stopped, and the count still includes this job. If three jobs were left at
    // Stop they read 3, 2 and 1, and the third closes the container.
    if (full || m_PendingIntake.load(std::memory_order_acquire) == 1)
        CloseContainer(container);
    return true;
}

void SessionEventManager::FlushCurrent()
{
    if (m_Current == kContainerCount)
        return;
    m_FlushPending.store(0, std::memory_order_release);
    CloseContainer(m_Containers[m_Current]);
}

void SessionEventManager::CloseContainer(SessionContainer& container)
{
    m_FlushPending.store(0, std::memory_order_release);
    if (m_Current == container.index)
        m_Current = kContainerCount;
    container.flushPending = false;
    if (container.eventsDirty)
        container.SaveAll();
    // The listener is called before Reset, while the events are still there. A container with
    // heldByDispatcher set keeps them and stays in use, so OpenContainer passes over it.
    if (m_Listener != nullptr && IsRunning())
        m_Listener->OnSessionClosed(container);
    if (!container.heldByDispatcher)
        container.Reset();
}
} // namespace VeltoEngine::CloudWebService
