#include "Runtime/analytics/DataDispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/analytics/CloudServiceEvent.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/MemoryManager.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
constexpr uint32_t kDefaultRetrySeconds = 60;

core::string UnsignedText(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    return core::string(text, kMemCloudService);
}

bool DispatcherFolderLess(const core::string& a, const core::string& b)
{
    return core::string::LessThan(a, b);
}

uint32_t ElapsedWholeSeconds()
{
    const double now = ElapsedRealtime();
    return now > 0 ? static_cast<uint32_t>(now) : 0;
}
} // namespace

DispatchConfig::DispatchConfig()
    : headerKey("header", kMemCloudService)
    , commonKey("common", kMemCloudService)
    , eventsKey("events", kMemCloudService)
    , eventsEndPoint(kMemCloudService)
    , newEventsEndPoint(kMemCloudService)
{
}

DataDispatcher::DataDispatcher(IRestClient& client)
    : m_ArchiveRoot(kMemCloudService)
    , m_OpenSessionFolder(kMemCloudService)
    , m_Client(client)
    , m_Body(kMemCloudService)
    , m_FolderFailures(DispatcherFolderLess)
{
    m_Downloader.SetListener(this);
}

DataDispatcher::~DataDispatcher()
{
    m_Client.SetDownloader(nullptr);
}

bool DataDispatcher::IsStarted() const
{
    const uint32_t state = GetState();
    return state == kStarted || state == kStartedAlso;
}

bool DataDispatcher::Initialize(const core::string& archiveRoot, char* readBuffer, size_t readBufferSize,
                                ICloudJobScheduler* scheduler)
{
    if (GetState() != kNone)
        return false;
    m_ArchiveRoot = archiveRoot;
    m_ReadBuffer = readBuffer;
    m_ReadBufferSize = readBufferSize;
    m_Scheduler = scheduler;
    m_Current = nullptr;
    m_Loader.Reset();
    m_Loader.archiveRoot = archiveRoot;
    m_OpenSessionFolder.clear();
    m_Client.SetDownloader(&m_Downloader);
    m_State.store(kInitialized, std::memory_order_release);
    return true;
}

bool DataDispatcher::Shutdown()
{
    if (GetState() == kNone)
        return false;
    m_State.store(kNone, std::memory_order_release);
    m_Scheduler = nullptr;
    return true;
}

bool DataDispatcher::Start(const DispatchConfig* config)
{
    const uint32_t state = GetState();
    if (state == kNone || config == nullptr)
        return false;
    if (state == kStarted || state == kStartedAlso)
        return true;
    m_Config = config;
    m_State.store(kStarted, std::memory_order_release);
    // Whether a container is held is the worker's to know: the loop returns at
    // once while one is.
    m_Scheduler->QueueJob(RunDispatchLoop, this);
    return true;
}

void DataDispatcher::Flush()
{
    if (GetState() != kNone && m_Scheduler != nullptr)
        m_Scheduler->QueueJob(RunDispatchLoop, this);
}

bool DataDispatcher::Stop()
{
    if (!IsStarted())
        return false;
    m_State.store(kInitialized, std::memory_order_release);
    return true;
}

void DataDispatcher::ResetRetryWait()
{
    // The retry state belongs to the worker's jobs.
    if (GetState() != kNone && m_Scheduler != nullptr)
        m_Scheduler->QueueJob(RunResetRetryWait, this);
}

void DataDispatcher::RunResetRetryWait(void* data)
{
    static_cast<DataDispatcher*>(data)->ResetRetryWaitNow();
}

void DataDispatcher::ResetRetryWaitNow()
{
    m_RetryIndex = 0;
    if (GetWaitSeconds() != 0)
    {
        const bool haveList = m_Config != nullptr && !m_Config->retryIntervals.empty();
        m_WaitSeconds.store(haveList ? m_Config->retryIntervals[0] : kDefaultRetrySeconds, std::memory_order_release);
    }
}

void DataDispatcher::OnSessionStarted(SessionContainer& container)
{
    m_OpenSessionFolder = container.folderName;
}

void DataDispatcher::OnSessionClosed(SessionContainer& container)
{
    m_OpenSessionFolder.clear();
    if (m_Ready)
        DispatchContainer(container);
}

void DataDispatcher::RunDispatchLoop(void* data)
{
    static_cast<DataDispatcher*>(data)->DispatchLoop();
}

void DataDispatcher::DispatchLoop()
{
    while (m_Current == nullptr)
    {
        SessionContainer* found = IsStarted() ? FindArchivedSession() : nullptr;
        if (found == nullptr)
            break;
        if (DispatchContainer(*found))
            return;
    }
    if (m_Current != nullptr)
        return;
    m_Ready = true;
    m_ContinuousRequests.store(0, std::memory_order_release);
}

void DataDispatcher::DeleteAndCount(SessionContainer& via, const core::string& name)
{
    if (via.DeleteFolder(name))
    {
        m_FolderFailures.erase(name);
        return;
    }
    auto found = m_FolderFailures.find(name);
    if (found == m_FolderFailures.end())
        m_FolderFailures[name] = 1;
    else
        ++found->second;
}

SessionContainer* DataDispatcher::FindArchivedSession()
{
    for (int walk = 0; walk < 2; ++walk)
    {
        PathSet listed;
        ListDirectory(m_ArchiveRoot, listed, kListAsEnumerated, core::string());
        if (listed.empty())
            return nullptr;
        const uint64_t now = CloudNowSeconds();
        for (const core::string& entry : listed)
        {
            const core::string name = GetLastPathComponent(entry);
            if (core::string::Compare(name, m_OpenSessionFolder) == 0)
                return nullptr;
            const bool failedBefore = m_FolderFailures.find(name) != m_FolderFailures.end();
            if (!failedBefore)
            {
                const uint64_t sessionTime = std::strtoull(name.c_str(), nullptr, 10) / 100000u;
                const uint32_t expiry = m_Config != nullptr ? m_Config->archiveExpirySeconds : 0;
                const bool expired =
                    sessionTime >= 1 && sessionTime <= now && expiry != 0 && now - sessionTime >= expiry;
                if (expired)
                    ++m_ExpiredSessionsDropped;
                else if (!m_Loader.HasDoneMarker(name))
                {
                    m_Loader.Reset();
                    if (m_Loader.Load(name, m_ReadBuffer, m_ReadBufferSize))
                        return &m_Loader;
                }
            }
            DeleteAndCount(m_Loader, name);
        }
    }
    return nullptr;
}

bool DataDispatcher::DispatchContainer(SessionContainer& container)
{
    if (!IsStarted())
        return false;
    m_Ready = false;
    container.inUse = true;
    container.heldByDispatcher = true;
    m_Current = &container;
    if (PrepareRequest(container) != 0)
        return true;
    container.DeleteFolder(container.folderName);
    ReleaseContainer(container);
    return false;
}

void DataDispatcher::ReleaseContainer(SessionContainer& container)
{
    m_RequestPrepared = false;
    container.Reset();
    m_Current = nullptr;
    m_Ready = true;
}

uint32_t DataDispatcher::ReadProtocol(const SessionContainer& container) const
{
    if (container.groupText.empty())
        return m_Config != nullptr ? m_Config->protocol : 1;
    return static_cast<uint32_t>(std::strtoul(container.groupText.c_str(), nullptr, 10));
}

core::string DataDispatcher::UrlForProtocol(const SessionContainer& container, uint32_t protocol) const
{
    if (protocol == 3)
    {
        const size_t bar = container.groupText.Find("|");
        if (bar != core::string::npos && bar + 1 < container.groupText.size())
            return container.groupText.substr(bar + 1);
        return container.groupText;
    }
    return protocol == 1 ? m_Config->eventsEndPoint : m_Config->newEventsEndPoint;
}

size_t DataDispatcher::PrepareRequest(SessionContainer& container)
{
    for (;;)
    {
        size_t count = container.GetEventCount();
        if (m_Config->maxEventsPerRequest != 0 && count > m_Config->maxEventsPerRequest)
            count = m_Config->maxEventsPerRequest;
        if (count == 0)
            return 0;
        const uint32_t protocol = ReadProtocol(container);
        m_Client.SetUrl(UrlForProtocol(container, protocol));
        size_t invalid = 0;
        if (protocol == 3)
        {
            m_Body = container.events[0]->text;
            m_RequestEventCount = 1;
            m_RequestInvalidCount = 0;
        }
        else
        {
            const size_t written =
                protocol == 1
                    ? container.WriteObjectBatch(count, m_Config->headerKey, m_Config->eventsKey, m_Body, invalid)
                    : container.WriteLinesBatch(count, m_Config->commonKey, m_Body, invalid);
            m_RequestEventCount = written;
            m_RequestInvalidCount = invalid;
        }
        if (m_RequestInvalidCount == count)
        {
            // Nothing worth sending among them: drop them and look again.
            container.RemoveFirst(count);
            continue;
        }
        SetRequestHeaders();
        const uint32_t continuous = m_ContinuousRequests.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (m_Config->maxContinuousRequests != 0 && continuous > m_Config->maxContinuousRequests &&
            m_Config->continuousPauseSeconds != 0)
        {
            // The pause is measured from now, like a failure's wait.
            m_FailureTime.store(ElapsedWholeSeconds(), std::memory_order_release);
            m_WaitSeconds.store(m_Config->continuousPauseSeconds, std::memory_order_release);
            m_ContinuousRequests.store(1, std::memory_order_release);
        }
        else
            SendRequest();
        return static_cast<size_t>(m_RequestEventCount);
    }
}

void DataDispatcher::SetRequestHeaders()
{
    m_SendCount = 0;
    m_Client.SetRequestHeader(core::string("Accept"), core::string("*/*"));
    m_Client.SetRequestHeader(core::string("Content-Type"), core::string("application/json"));
    m_Client.SetRequestHeader(core::string("event_count"), UnsignedText(m_RequestEventCount));
    m_Client.SetPostData(m_Body.data(), m_Body.size());
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;
    SpookyHashV2(m_Body.data(), m_Body.size(), hash1, hash2);
    uint8_t digest[16];
    std::memcpy(digest, &hash1, 8);
    std::memcpy(digest + 8, &hash2, 8);
    m_Client.SetRequestHeader(core::string("data_block_id"), HexOf16Bytes(digest));
    m_Client.SetRequestHeader(core::string("expired_session_dropped"), UnsignedText(m_ExpiredSessionsDropped));
    m_ExpiredSessionsDropped = 0;
    m_RequestPrepared = true;
}

void DataDispatcher::SendRequest()
{
    ++m_SendCount;
    m_WaitSeconds.store(0, std::memory_order_release);
    m_Client.SetRequestHeader(core::string("data_retry_count"), UnsignedText(m_SendCount));
    m_Client.SetRequestHeader(core::string("continuous_request"), UnsignedText(GetContinuousRequests()));
    m_InFlight.store(true, std::memory_order_release);
    if (!m_Client.Post())
    {
        // Not even started (no transport, a refused URL): a failure like any
        // other, so the batch is kept for the next try.
        m_InFlight.store(false, std::memory_order_release);
        HandleCompletion(true, 0);
    }
}

void DataDispatcher::OnDownloadComplete(RestDownloader& downloader)
{
    if (!IsStarted() || m_Scheduler == nullptr)
    {
        m_InFlight.store(false, std::memory_order_release);
        return;
    }
    CompletionJob* job = VELTO_NEW(CompletionJob, kMemCloudService,
                                   CompletionJob{this, downloader.HasFailed(), m_Client.GetResponseCode()});
    if (!m_Scheduler->QueueJob(RunCompletion, job))
    {
        VELTO_DELETE(job, kMemCloudService);
        m_InFlight.store(false, std::memory_order_release);
    }
}

void DataDispatcher::RunCompletion(void* data)
{
    CompletionJob* job = static_cast<CompletionJob*>(data);
    DataDispatcher* dispatcher = job->dispatcher;
    const bool failed = job->failed;
    const int32_t code = job->code;
    VELTO_DELETE(job, kMemCloudService);
    dispatcher->m_InFlight.store(false, std::memory_order_release);
    dispatcher->HandleCompletion(failed, code);
}

void DataDispatcher::HandleCompletion(bool failed, int32_t code)
{
    if (!IsStarted())
        return;
    const bool refused = code >= 400 && code <= 499;
    if (failed && !refused)
    {
        if (m_Config != nullptr)
        {
            if (m_RetryIndex + 1 < m_Config->retryIntervals.size())
                ++m_RetryIndex;
            m_FailureTime.store(ElapsedWholeSeconds(), std::memory_order_release);
            m_WaitSeconds.store(m_Config->retryIntervals.empty() ? kDefaultRetrySeconds
                                                                 : m_Config->retryIntervals[m_RetryIndex],
                                std::memory_order_release);
        }
        return;
    }
    if (failed && refused)
        m_DroppedEvents.fetch_add(m_RequestEventCount, std::memory_order_relaxed);
    m_WaitSeconds.store(0, std::memory_order_release);
    m_RetryIndex = 0;
    m_RequestPrepared = false;
    OnRequestFinished();
}

void DataDispatcher::ResendIfDue()
{
    const uint32_t wait = GetWaitSeconds();
    if (wait == 0 || IsRequestInFlight() || !IsStarted() || m_Scheduler == nullptr)
        return;
    const uint32_t failure = m_FailureTime.load(std::memory_order_acquire);
    const uint32_t now = ElapsedWholeSeconds();
    if (now < failure || now - failure < wait)
        return;
    if (m_ResendQueued.exchange(true, std::memory_order_acq_rel))
        return;
    if (!m_Scheduler->QueueJob(RunResend, this))
        m_ResendQueued.store(false, std::memory_order_release);
}

void DataDispatcher::RunResend(void* data)
{
    DataDispatcher* dispatcher = static_cast<DataDispatcher*>(data);
    dispatcher->m_ResendQueued.store(false, std::memory_order_release);
    // A kept batch, or a delete_failed report (which holds no container).
    if (dispatcher->m_RequestPrepared && dispatcher->GetWaitSeconds() != 0 && !dispatcher->IsRequestInFlight() &&
        dispatcher->IsStarted())
        dispatcher->SendRequest();
}

void DataDispatcher::OnRequestFinished()
{
    if (m_Current == nullptr)
    {
        DispatchLoop();
        return;
    }
    SessionContainer& container = *m_Current;
    const size_t before = container.GetEventCount();
    container.RemoveFirst(static_cast<size_t>(m_RequestEventCount + m_RequestInvalidCount));
    const bool changed = container.GetEventCount() != before;
    if (!IsStarted())
    {
        FinishStoppedContainer(container, changed);
        return;
    }
    if (PrepareRequest(container) != 0)
        return;
    if (FinishContainer(container, true))
        DispatchLoop();
}

void DataDispatcher::FinishStoppedContainer(SessionContainer& container, bool changed)
{
    if (changed)
    {
        if (container.GetEventCount() == 0)
            container.DeleteFolder(container.folderName);
        else
            container.SaveEvents();
    }
    ReleaseContainer(container);
}

bool DataDispatcher::FinishContainer(SessionContainer& container, bool report)
{
    if (container.DeleteFolder(container.folderName) || !report)
    {
        ReleaseContainer(container);
        return true;
    }
    container.WriteDoneMarker(container.folderName);
    SendDeleteError(container);
    return false;
}

void DataDispatcher::SendDeleteError(SessionContainer& container)
{
    const uint32_t protocol = ReadProtocol(container);
    m_FolderFailures[container.folderName] = 1;
    m_RequestInvalidCount = 0;
    bool built = false;
    if (protocol != 3)
    {
        m_Client.SetUrl(UrlForProtocol(container, protocol));
        DataErrorEvent report;
        report.params.path = container.archiveRoot;
        report.params.folder = container.folderName;
        report.params.files[0] = {core::string("e"), container.eDeleted ? 1 : 0, container.eLocked ? 1 : 0};
        report.params.files[1] = {core::string("s"), container.sDeleted ? 1 : 0, container.sLocked ? 1 : 0};
        core::string text(kMemCloudService);
        report.ToJson(text, 0, nullptr);
        container.WriteErrorBatch(text, protocol == 1 ? m_Config->headerKey : m_Config->commonKey, m_Config->eventsKey,
                                  protocol, m_Body);
        m_RequestEventCount = 1;
        built = true;
    }
    ReleaseContainer(container);
    if (built)
    {
        m_Ready = false;
        SetRequestHeaders();
        SendRequest();
    }
}
} // namespace VeltoEngine::CloudWebService
