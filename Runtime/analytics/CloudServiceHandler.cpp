#include "Runtime/analytics/CloudServiceHandler.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/cache/DataFolders.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/services/PlayerSettings.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
constexpr size_t kReadBufferBytes = 2048;
CloudWebServicesManager* s_CloudWebServicesManager = nullptr;

const char* ServiceNameOf(int32_t type)
{
    switch (type)
    {
    case kCloudServiceAnalytics:
        return "Analytics";
    case kCloudServiceEditor:
        return "Editor";
    default:
        return "UnknownType";
    }
}

core::string CloudDataBase()
{
    core::string base = GetPersistentDataPath();
    if (base.empty())
        base = GetTemporaryCachePath();
    return base;
}

bool ReadWholeFile(const core::string& path, core::string& text)
{
    return FileExists(path) && GetFileSize(path) != 0 && ReadFileToString(text, path);
}
} // namespace

struct CloudServiceHandler::ReadJob
{
    CloudServiceHandler* handler;
    core::string path;
};

CloudServiceHandler::CloudServiceHandler(CloudWebServicesManager& manager, CloudServiceType type,
                                         const char* serviceName)
    : m_Manager(manager)
    , m_ServiceType(type)
    , m_ProjectId(kMemCloudService)
    , m_ServiceName(serviceName, kMemCloudService)
    , m_ServiceFolder(kMemCloudService)
    , m_ArchiveFolder(kMemCloudService)
    , m_Dispatcher(m_Client)
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    Shutdown();
    m_Manager.Unregister(*this);
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemCloudService);
}

bool CloudServiceHandler::Initialize(const core::string& projectId, uint32_t startFlags)
{
    if (m_Initialized)
        return false;
    m_ProjectId = projectId;
    const core::string base = CloudDataBase();
    char folder[2048];
    std::snprintf(folder, sizeof(folder), "%s%c%s%c%s%c%s", base.c_str(), '/', "Velto", '/', m_ProjectId.c_str(), '/',
                  m_ServiceName.c_str());
    m_ServiceFolder = folder;
    if ((startFlags & kCloudStartDeleteServiceFolder) != 0 && PathExists(m_ServiceFolder))
        DeletePathRecursive(m_ServiceFolder);
    m_ArchiveFolder = AppendPathComponent(m_ServiceFolder, core::string("ArchivedEvents"));
    if ((startFlags & kCloudStartDeleteArchive) != 0 && PathExists(m_ArchiveFolder))
        DeletePathRecursive(m_ArchiveFolder);
    if (!DirectoryExists(m_ArchiveFolder))
        MakeDirectoryWithParents(m_ArchiveFolder);

    if (!m_Scheduler.Initialize())
        return false;
    m_ReadBuffer = static_cast<char*>(VELTO_MALLOC_ALIGNED(kMemCloudService, kReadBufferBytes, 16));
    m_Events.Initialize(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_ReadBuffer, kReadBufferBytes, &m_Scheduler);
    m_Events.SetListener(&m_Dispatcher);
    m_Manager.AddActive(*this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized)
        return false;
    m_Initialized = false;
    m_Manager.RemoveActive(*this);
    m_Events.Shutdown();
    m_Dispatcher.Shutdown();
    // The queued jobs still run, with the read buffer in place.
    m_Scheduler.Shutdown();
    VELTO_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    for (WWWFileDownloader* download : m_Downloads)
    {
        download->GetClient().Cancel();
        VELTO_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
    m_DownloadStarted = false;
    return true;
}

bool CloudServiceHandler::StartEventIntake(const core::string& headerText, int32_t maxEventsPerContainer,
                                           int32_t flushTimeoutSeconds)
{
    return m_Events.Start(headerText, maxEventsPerContainer, flushTimeoutSeconds);
}

bool CloudServiceHandler::StartDispatcher(const DispatchConfig& settings, const WWWRestHeaderMap& requestHeaders)
{
    if (&settings != &m_Config)
    {
        m_Config.protocol = settings.protocol;
        m_Config.maxEventsPerRequest = settings.maxEventsPerRequest;
        m_Config.archiveExpirySeconds = settings.archiveExpirySeconds;
        m_Config.maxContinuousRequests = settings.maxContinuousRequests;
        m_Config.continuousPauseSeconds = settings.continuousPauseSeconds;
        m_Config.headerKey = settings.headerKey;
        m_Config.commonKey = settings.commonKey;
        m_Config.eventsKey = settings.eventsKey;
        m_Config.eventsEndPoint = settings.eventsEndPoint;
        m_Config.newEventsEndPoint = settings.newEventsEndPoint;
        m_Config.retryIntervals = settings.retryIntervals;
    }
    m_Client.SetRequestHeaders(requestHeaders);
    return m_Dispatcher.Start(&m_Config);
}

bool CloudServiceHandler::Flush()
{
    if (!m_Initialized)
        return false;
    m_Dispatcher.Flush();
    m_Events.Flush();
    return true;
}

bool CloudServiceHandler::DownloadFile(const core::string& relativePath, const core::string& url,
                                       const WWWRestHeaderMap* headers)
{
    if (!m_Initialized)
        return false;
    WWWFileDownloader* download = VELTO_NEW(WWWFileDownloader, kMemCloudService);
    if (!download->Start(m_ServiceFolder, relativePath, url))
    {
        VELTO_DELETE(download, kMemCloudService);
        return false;
    }
    if (headers != nullptr)
        download->GetClient().SetRequestHeaders(*headers);
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1)
        m_DownloadStarted = download->GetClient().Get();
    return true;
}

bool CloudServiceHandler::SaveFile(const core::string& relativePath, const core::string& text)
{
    if (!m_Initialized)
        return false;
    RestFileDownloader file;
    if (!file.SetDestinationPath(AppendPathComponent(m_ServiceFolder, relativePath)))
        return false;
    file.OnDataReceived(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return file.GetBytesWritten() == text.size();
}

bool CloudServiceHandler::ReadFile(const core::string& relativePath, core::string& text)
{
    if (!m_Initialized)
        return false;
    return ReadWholeFile(AppendPathComponent(m_ServiceFolder, relativePath), text);
}

bool CloudServiceHandler::ReadFileAsync(const core::string& relativePath)
{
    if (!m_Initialized)
        return false;
    ReadJob* job = VELTO_NEW(ReadJob, kMemCloudService, ReadJob{this, relativePath});
    if (!m_Scheduler.QueueJob(RunReadJob, job))
    {
        VELTO_DELETE(job, kMemCloudService);
        return false;
    }
    return true;
}

void CloudServiceHandler::RunReadJob(void* data)
{
    ReadJob* job = static_cast<ReadJob*>(data);
    CloudServiceHandler* handler = job->handler;
    if (handler->m_Initialized)
    {
        core::string text(kMemCloudService);
        const bool result = handler->ReadFile(job->path, text);
        if (handler->m_Listener != nullptr)
            handler->m_Listener->OnFileRestored(job->path, text, result);
    }
    VELTO_DELETE(job, kMemCloudService);
}

void CloudServiceHandler::PollRequests()
{
    if (!m_Initialized)
        return;
    m_Client.Poll();
    m_Dispatcher.ResendIfDue();

    if (m_Downloads.empty())
        return;
    WWWFileDownloader* download = m_Downloads.front();
    if (!m_DownloadStarted)
        m_DownloadStarted = download->GetClient().Get();
    download->GetClient().Poll();
    if (!download->IsDone() && m_DownloadStarted)
        return;
    // Taken off the list before the listener hears of it: the listener may
    // queue another download.
    const bool stored = download->IsDone() && !download->HasFailed();
    m_Downloads.erase(m_Downloads.begin());
    m_DownloadStarted = false;
    core::string fileName = download->GetRelativePath();
    core::string entityTag(kMemCloudService);
    download->GetClient().GetResponseHeader(core::string("ETag"), entityTag);
    VELTO_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        m_DownloadStarted = m_Downloads.front()->GetClient().Get();
    if (stored && m_Listener != nullptr)
        m_Listener->OnConfigDownloaded(fileName, entityTag);
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    while (!m_Handlers.empty())
    {
        CloudServiceHandler* handler = m_Handlers.begin()->second;
        m_Handlers.erase(m_Handlers.begin());
        handler->Release();
    }
}

CloudServiceHandler* CloudWebServicesManager::GetOrCreateHandler(int32_t serviceType)
{
    auto found = m_Handlers.find(serviceType);
    if (found != m_Handlers.end())
        return found->second;
    if (serviceType <= kCloudServiceUnknown || serviceType >= kCloudServiceTypeCount)
        return nullptr;
    CloudServiceHandler* handler = VELTO_NEW(CloudServiceHandler, kMemCloudService, *this,
                                             static_cast<CloudServiceType>(serviceType), ServiceNameOf(serviceType));
    m_Handlers[serviceType] = handler;
    return handler;
}

void CloudWebServicesManager::Unregister(CloudServiceHandler& handler)
{
    auto found = m_Handlers.find(handler.GetServiceType());
    if (found != m_Handlers.end() && found->second == &handler)
        m_Handlers.erase(found);
    RemoveActive(handler);
}

void CloudWebServicesManager::RemoveActive(CloudServiceHandler& handler)
{
    m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), &handler), m_Active.end());
}

void CloudWebServicesManager::PollActiveHandlers()
{
    // A listener may shut a handler down while it is polled: walk a copy and
    // skip handlers no longer active.
    const std::vector<CloudServiceHandler*> active = m_Active;
    for (CloudServiceHandler* handler : active)
        if (std::find(m_Active.begin(), m_Active.end(), handler) != m_Active.end())
            handler->PollRequests();
}

CloudWebServicesManager* CloudWebServicesManagerInstance()
{
    return s_CloudWebServicesManager;
}

void SetCloudWebServicesManager(CloudWebServicesManager* manager)
{
    s_CloudWebServicesManager = manager;
}

void PollCloudWebServices()
{
    if (CloudWebServicesManager* manager = s_CloudWebServicesManager)
        manager->PollActiveHandlers();
}

core::string ReadLegacyCloudUserId()
{
    const core::string base = GetPersistentDataPath();
    const PlayerSettings* settings = PlayerSettingsInstanceIfExists();
    const core::string project = settings != nullptr ? settings->cloudProjectId : core::string();
    char folder[2048];
    core::string text(kMemCloudService);
    std::snprintf(folder, sizeof(folder), "%s/Velto/%s/Analytics", base.c_str(), project.c_str());
    if (!ReadWholeFile(AppendPathComponent(core::string(folder), core::string("values")), text))
    {
        std::snprintf(folder, sizeof(folder), "%s/Velto/%s/Cloud/Analytics", base.c_str(), project.c_str());
        if (!ReadWholeFile(AppendPathComponent(core::string(folder), core::string("values")), text))
            return core::string();
    }
    const char* key = "\"userid\":\"";
    const size_t at = text.Find(key);
    if (at == core::string::npos)
        return core::string();
    const size_t start = at + std::char_traits<char>::length(key);
    const size_t end = text.Find("\"", start);
    if (end == core::string::npos)
        return core::string();
    return text.substr(start, end - start);
}
} // namespace VeltoEngine::CloudWebService
