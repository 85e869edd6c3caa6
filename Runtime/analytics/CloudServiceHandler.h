#pragma once
// One handler per cloud service type, found or created through the
// CloudWebServicesManager. A handler owns its service folder
// (<persistent data>/Velto/<project>/<service>, under the caches folder when
// the platform has no persistent data folder) with the archive below it, the
// worker, the event manager, the dispatcher and its client, and the file
// downloads of its listener.
//
// No manager exists unless one is installed (SetCloudWebServicesManager): the
// shipped player installs none, so it creates no handler, archives nothing and
// sends nothing. The per-frame driver (PollCloudWebServices) polls the
// requests of every initialised handler of the installed manager.
//
// Threading: handlers and the manager are used on the main thread; the
// handler's intake, archive and request preparation run on its worker.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/analytics/DataDispatcher.h"
#include "Runtime/analytics/RestClient.h"
#include "Runtime/analytics/SessionEventManager.h"

namespace VeltoEngine::CloudWebService
{
enum CloudServiceType : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

enum CloudServiceStartFlags : uint32_t
{
    kCloudStartDeleteArchive = 1,
    kCloudStartDeleteServiceFolder = 2,
};

class ICloudServiceHandlerListener
{
public:
    virtual void OnConfigDownloaded(const core::string& fileName, const core::string& entityTag) = 0;
    virtual void OnFileRestored(const core::string& fileName, const core::string& text, bool result) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

class CloudWebServicesManager;

class CloudServiceHandler
{
public:
    CloudServiceHandler(CloudWebServicesManager& manager, CloudServiceType type, const char* serviceName);
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches 0 shuts the handler down and frees it.
    void Release();
    void SetListener(ICloudServiceHandlerListener* listener) { m_Listener = listener; }

    bool Initialize(const core::string& projectId, uint32_t startFlags);
    bool Shutdown();
    bool StartEventIntake(const core::string& headerText, int32_t maxEventsPerContainer, int32_t flushTimeoutSeconds);
    bool PauseEventIntake(bool flushNow) { return m_Events.Pause(flushNow); }
    bool StopEventIntake() { return m_Events.Stop(); }
    bool QueueEvent(SerializedEvent* event) { return m_Events.QueueEvent(event); }
    // Copies the settings and the request headers, then starts the dispatcher.
    bool StartDispatcher(const DispatchConfig& settings, const WWWRestHeaderMap& requestHeaders);
    bool StopDispatcher() { return m_Dispatcher.Stop(); }
    void BeginSession() { m_Dispatcher.ResetRetryWait(); }
    bool Flush();
    // Queues a download of url into the service folder; the first one starts
    // at once, later ones when those before them are done.
    bool DownloadFile(const core::string& relativePath, const core::string& url, const WWWRestHeaderMap* headers);
    bool SaveFile(const core::string& relativePath, const core::string& text);
    bool ReadFile(const core::string& relativePath, core::string& text);
    bool ReadFileAsync(const core::string& relativePath);

    // The driver's per-frame work: polls the dispatcher's client and the
    // first download, re-sends a kept batch when its wait is over, and
    // reports a stored download to the listener.
    void PollRequests();

    CloudServiceType GetServiceType() const { return m_ServiceType; }
    bool IsInitialized() const { return m_Initialized; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    const core::string& GetServiceFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    size_t GetDownloadCount() const { return m_Downloads.size(); }
    SessionEventManager& GetEventManager() { return m_Events; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    WWWRestClient& GetClient() { return m_Client; }

private:
    struct ReadJob;
    static void RunReadJob(void* data);

    CloudWebServicesManager& m_Manager;
    CloudServiceType m_ServiceType;
    core::string m_ProjectId;
    core::string m_ServiceName;
    core::string m_ServiceFolder;
    core::string m_ArchiveFolder;
    DispatchConfig m_Config;
    CloudJobScheduler m_Scheduler;
    WWWRestClient m_Client;
    SessionEventManager m_Events;
    DataDispatcher m_Dispatcher;
    char* m_ReadBuffer = nullptr;
    std::atomic<bool> m_Initialized{false};
    std::atomic<int32_t> m_RefCount{1};
    std::vector<WWWFileDownloader*> m_Downloads;
    bool m_DownloadStarted = false;
    ICloudServiceHandlerListener* m_Listener = nullptr;
};

class CloudWebServicesManager
{
public:
    CloudWebServicesManager() = default;
    // Releases the registry's reference on every handler.
    ~CloudWebServicesManager();
    CloudWebServicesManager(const CloudWebServicesManager&) = delete;
    CloudWebServicesManager& operator=(const CloudWebServicesManager&) = delete;

    // Null for the unknown type and for the type count.
    CloudServiceHandler* GetOrCreateHandler(int32_t serviceType);
    void PollActiveHandlers();

    // Used by the handlers.
    void Unregister(CloudServiceHandler& handler);
    void AddActive(CloudServiceHandler& handler) { m_Active.push_back(&handler); }
    void RemoveActive(CloudServiceHandler& handler);
    size_t GetActiveCount() const { return m_Active.size(); }

private:
    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    std::vector<CloudServiceHandler*> m_Active;
};

// The installed manager, or null (the shipped player installs none).
CloudWebServicesManager* CloudWebServicesManagerInstance();
void SetCloudWebServicesManager(CloudWebServicesManager* manager);
// The per-frame driver over the installed manager; nothing without one.
void PollCloudWebServices();

// The "userid" of the legacy values file of the player's cloud project, or
// empty when the file or the member is missing.
core::string ReadLegacyCloudUserId();
} // namespace VeltoEngine::CloudWebService
