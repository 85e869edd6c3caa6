#pragma once
// Sends closed session containers: takes one straight from the event manager
// while idle, otherwise finds archived ones, builds batch bodies, posts them
// through the handler's client, and removes what was accepted. A failed
// request keeps its batch and is sent again (same body, one more retry
// count) once the wait after its failure has passed; a 4xx answer drops the
// batch (counted). Archived sessions past their expiry are deleted unsent and
// reported in the next request; a sent folder that cannot be deleted gets a
// done marker and one "delete_failed" report.
//
// Threading: every job runs on the handler's single worker. The downloader's
// completion arrives on the thread that polls the client and only queues a
// job; ResendIfDue is the driver's per-frame check and queues the re-send.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/analytics/RestClient.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/analytics/SessionEventManager.h"

namespace VeltoEngine::CloudWebService
{
class ICloudJobScheduler;

struct DispatchConfig
{
    DispatchConfig();

    uint32_t protocol = 1;
    uint32_t maxEventsPerRequest = 1;        // 0: no limit
    uint32_t archiveExpirySeconds = 2592000; // 0: never
    uint32_t maxContinuousRequests = 20;     // 0: no limit
    uint32_t continuousPauseSeconds = 60;    // 0: no pause
    core::string headerKey;
    core::string commonKey;
    core::string eventsKey;
    core::string eventsEndPoint;
    core::string newEventsEndPoint;
    std::vector<uint32_t> retryIntervals;
};

class DataDispatcher final : public IDataProducerListener, public IRestDownloaderListener
{
public:
    enum State : uint32_t
    {
        kNone = 0,
        kStarted = 1,
        kStartedAlso = 2, // treated like started, never set
        kInitialized = 3,
    };

    explicit DataDispatcher(IRestClient& client);
    ~DataDispatcher();
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;

    bool Initialize(const core::string& archiveRoot, char* readBuffer, size_t readBufferSize,
                    ICloudJobScheduler* scheduler);
    bool Shutdown();
    bool Start(const DispatchConfig* config);
    void Flush();
    bool Stop();
    void ResetRetryWait();

    void OnSessionStarted(SessionContainer& container) override;
    void OnSessionClosed(SessionContainer& container) override;
    void OnDownloadComplete(RestDownloader& downloader) override;

    // Queues the re-send of a kept request once waitSeconds have passed since
    // the failure (or the pause), measured in elapsed real time.
    void ResendIfDue();

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    uint32_t GetWaitSeconds() const { return m_WaitSeconds.load(std::memory_order_acquire); }
    uint32_t GetContinuousRequests() const { return m_ContinuousRequests.load(std::memory_order_acquire); }
    bool IsRequestInFlight() const { return m_InFlight.load(std::memory_order_acquire); }
    // Events of batches the service refused with a 4xx answer.
    uint64_t GetDroppedEventCount() const { return m_DroppedEvents.load(std::memory_order_relaxed); }
    RestDownloader& GetDownloader() { return m_Downloader; }

private:
    struct CompletionJob
    {
        DataDispatcher* dispatcher;
        bool failed;
        int32_t code;
    };
    static void RunDispatchLoop(void* data);
    static void RunCompletion(void* data);
    static void RunResend(void* data);
    static void RunResetRetryWait(void* data);
    void ResetRetryWaitNow();

    bool IsStarted() const;
    void DispatchLoop();
    SessionContainer* FindArchivedSession();
    bool DispatchContainer(SessionContainer& container);
    size_t PrepareRequest(SessionContainer& container);
    uint32_t ReadProtocol(const SessionContainer& container) const;
    core::string UrlForProtocol(const SessionContainer& container, uint32_t protocol) const;
    void SetRequestHeaders();
    void SendRequest();
    void HandleCompletion(bool failed, int32_t code);
    void OnRequestFinished();
    bool FinishContainer(SessionContainer& container, bool report);
    void FinishStoppedContainer(SessionContainer& container, bool changed);
    void SendDeleteError(SessionContainer& container);
    void ReleaseContainer(SessionContainer& container);
    void DeleteAndCount(SessionContainer& via, const core::string& name);

    std::atomic<uint32_t> m_State{kNone};
    const DispatchConfig* m_Config = nullptr;
    core::string m_ArchiveRoot;
    ICloudJobScheduler* m_Scheduler = nullptr;
    core::string m_OpenSessionFolder;
    bool m_Ready = true;
    char* m_ReadBuffer = nullptr;
    size_t m_ReadBufferSize = 0;
    uint64_t m_RequestEventCount = 0;
    uint64_t m_RequestInvalidCount = 0;
    uint64_t m_SendCount = 0;
    uint64_t m_RetryIndex = 0;
    std::atomic<uint32_t> m_FailureTime{0};
    std::atomic<uint32_t> m_WaitSeconds{0};
    std::atomic<uint32_t> m_ContinuousRequests{0};
    uint32_t m_ExpiredSessionsDropped = 0;
    IRestClient& m_Client;
    RestDownloader m_Downloader;
    core::string m_Body;
    SessionContainer* m_Current = nullptr;
    bool m_RequestPrepared = false; // headers and body set, not yet answered
    SessionContainer m_Loader;
    std::map<core::string, int32_t, bool (*)(const core::string&, const core::string&)> m_FolderFailures;
    std::atomic<bool> m_InFlight{false};
    std::atomic<bool> m_ResendQueued{false};
    std::atomic<uint64_t> m_DroppedEvents{0};
};
} // namespace VeltoEngine::CloudWebService
