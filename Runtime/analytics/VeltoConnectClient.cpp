/*
 * Drives the connect client through idle, fetching, running, paused and stopped as play sessions
 * change, and turns analytics events into serialised records for the cloud service handler. A
 * start reads the stored config file, downloads a fresh one, reads the file again and then runs.
 * Transport callbacks leave configs, tags and request flags behind, and Step on the main thread
 * picks them up, so Step has to be called regularly for the client to get past fetching. Records
 * that cannot go to the handler yet wait in a bounded list, which OnRunning empties.
 */
#include "Runtime/analytics/VeltoConnectClient.h"

#include <cstdio>
#include <random>

#include "Runtime/analytics/CloudServiceEvent.h"
#include "Runtime/analytics/ConnectEvents.h"
#include "Runtime/analytics/DataDispatcher.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/analytics/VeltoAnalyticsManager.h"
#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/files/cache/DataFolders.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/CrashReportStrings.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"

namespace VeltoEngine::Connect
{
namespace
{
// The run-time platform code of this player's platform.
constexpr uint32_t kRuntimePlatformCode = 8;
// These name values stored on players' devices. Renaming the first loses the stored user id;
// renaming the second loses values kept in the preferences, including the flag that stops a second
// install event.
constexpr const char* kCloudUserIdKey = "velto.cloud_userid";
constexpr const char* kValuesKey = "velto.analytics_values";
constexpr const char* kNoCloudUserId = "00000000000000000000000000000000";

// Both are plain pointers. The settings record is borrowed: nothing here deletes it, so it has to
// stay alive while set. The client is made by GetVeltoConnectClient and deleted by
// DestroyVeltoConnectClient.
ConnectSettingsRecord* s_Settings = nullptr;
VeltoConnectClient* s_Client = nullptr;

// Writes the four words in order as lower-case hex with leading zeros, so words 1, 0xab, 0, 0 give
// "00000001000000ab" followed by sixteen zeros.
core::string GuidHex(const GUID& guid)
{
    // Four words of eight digits make 32 characters, and one more holds the terminator.
    char text[33];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", guid.data[0], guid.data[1], guid.data[2], guid.data[3]);
    return core::string(text);
}

// Fills all 128 bits from the random device and sets no UUID version or variant bits, so the
// result is just a random 32-digit text.
core::string NewGuidHex()
{
    std::random_device device;
    GUID guid;
    for (uint32_t& word : guid.data)
        word = device();
    return GuidHex(guid);
}

// Without build settings the text is empty, and CommonHeader::ToJson then leaves "build_guid" out.
core::string BuildGuidHex()
{
    const BuildSettings* build = BuildSettingsInstance();
    return build != nullptr ? GuidHex(build->m_BuildGUID) : core::string();
}

bool IsDebugBuild()
{
    const BuildSettings* build = BuildSettingsInstance();
    return build != nullptr && build->m_IsDebugBuild;
}

core::string SdkVersion()
{
    return core::string((std::string("v") + kEngineVersionText).c_str());
}

// Transfer is handed a modifiable copy, which lets the const ToJson write its own members through
// it.
template <typename T>
void WriteField(JsonWriteTransfer& transfer, const T& value, const char* name)
{
    T copy(value);
    transfer.Transfer(copy, name);
}

// Serialises the event for the client's protocol: unversioned for 0, else
// the "msg" form under "<service>.<name>.v<n>".
CloudWebService::SerializedEvent* SerializeEvent(CloudWebService::CloudServiceEvent& event, int32_t protocolVersion,
                                                 const char* serviceName)
{
    // The time is stamped here, before ToJson writes it, so an event that waits in the pending
    // list keeps the moment it was queued. The protocol form is fixed at the same point: a later
    // change of version does not rewrite waiting records.
    event.SetTimestamp(ReadConnectWallClockMs());
    core::string text(kMemCloudService);
    event.ToJson(text, static_cast<uint32_t>(protocolVersion), serviceName);
    // The caller owns one reference to the new record and must release it or pass it on, as
    // QueueEvent does with QueueEventRecord.
    return CloudWebService::SerializedEvent::Create(text.c_str(), text.size(),
                                                    static_cast<uint32_t>(event.GetPriority()), 0, nullptr);
}

void ConnectSessionListener(int32_t state, int32_t, int32_t)
{
    // The list carries 32-bit values: the whole id and time are the tracker's.
    VeltoConnectService* service = VeltoConnectServiceInstance();
    // The constructor registers this listener before s_Client is assigned, and destruction clears
    // s_Client first, so a state change at either moment is dropped instead of reaching a
    // half-built client.
    if (s_Client != nullptr)
        s_Client->OnSessionStateChanged(state, service != nullptr ? service->GetSessionId() : 0,
                                        service != nullptr ? service->GetElapsedMs() : 0);
}
} // namespace

void SetConnectSettings(ConnectSettingsRecord* settings)
{
    s_Settings = settings;
}

ConnectSettingsRecord* ConnectSettingsInstance()
{
    return s_Settings;
}

// Writes the fields that accompany a session's events. The first six are written even when empty,
// "debug_device" appears when true, and the texts in the table appear when they hold something.
core::string CommonHeader::ToJson() const
{
    JsonWriteTransfer transfer(kTransferNoOptions);
    WriteField(transfer, appId, "appid");
    WriteField(transfer, userId, "userid");
    WriteField(transfer, sessionId, "sessionid");
    WriteField(transfer, platform, "platform");
    WriteField(transfer, platformId, "platformid");
    WriteField(transfer, sdkVersion, "sdk_ver");
    if (debugDevice)
        WriteField(transfer, debugDevice, "debug_device");
    // The table holds pointers to the members, so no text is copied until WriteField writes it.
    // The names are what the receiver reads, so they are part of the protocol.
    const std::pair<const core::string*, const char*> optional[] = {{&cloudUserId, "clouduserid"},
                                                                    {&cloudProjectId, "cloudprojectid"},
                                                                    {&organizationId, "organizationid"},
                                                                    {&localProjectId, "localprojectid"},
                                                                    {&buildGuid, "build_guid"},
                                                                    {&machineId, "machineid"},
                                                                    {&deviceId, "deviceid"}};
    for (const auto& [value, name] : optional)
        if (!value->empty())
            WriteField(transfer, *value, name);
    core::string text;
    transfer.OutputToString(text, 0);
    return text;
}

// ---- BaseVeltoConnectClient ----

BaseVeltoConnectClient::BaseVeltoConnectClient()
    : m_Registry(VELTO_NEW(ConfigListenerRegistry, kMemCloudService))
{
}

// By the time this runs a derived class's part is already gone, so a derived class that takes part
// in stopping has to call Shutdown in its own destructor. The registry goes last because Shutdown
// still leaves it.
BaseVeltoConnectClient::~BaseVeltoConnectClient()
{
    Shutdown();
    DropPendingEvents();
    m_Registry->Release();
}

// Moves the client towards the requested state, which may mean entering another one first: a
// request to run from initialized enters fetching, and ApplyConnectConfig asks again once the
// config is in. True means that some transition ran, not that the requested state was reached.
bool BaseVeltoConnectClient::RequestState(int32_t requested)
{
    // A transition can queue events and call the handler; a request made from inside one is
    // refused instead of nesting a second change in a half-finished one.
    if (m_TransitionBusy)
        return false;
    const int32_t current = GetState();
    int32_t target = requested;
    if (requested == current)
        return false;
    switch (current)
    {
    // An idle or stopped client has to be initialized before anything else, since the other
    // transitions rely on the ids and the handler that OnInitialized sets up.
    case kClientIdle:
    case kClientStopped:
        if (requested != kClientInitialized)
            return false;
        break;
    case kClientInitialized:
        if (requested == kClientPaused)
            return false;
        if (requested == kClientRunning)
            target = kClientFetchingConfig;
        break;
    case kClientFetchingConfig:
        // The config has just been applied and turns the service off, so the client parks in
        // paused instead of running.
        if (requested == kClientRunning && !m_ConnectEnabled)
            target = kClientPaused;
        break;
    case kClientPaused:
        // A resume within the same session reuses the config at hand and runs at once. A new
        // session, or a config that has not been applied yet, goes through fetching.
        if (requested == kClientRunning && !(m_ConfigReady && !m_NewSession))
            target = kClientFetchingConfig;
        break;
    default:
        break;
    }
    m_TransitionBusy = true;
    switch (target)
    {
    case kClientInitialized:
        OnInitialized();
        break;
    case kClientFetchingConfig:
        OnFetchConfig();
        break;
    case kClientRunning:
        OnRunning();
        break;
    case kClientPaused:
        OnPaused();
        break;
    case kClientStopped:
        OnStopped();
        break;
    default:
        break;
    }
    m_TransitionBusy = false;
    // What a crash report would say about the client, refreshed at every
    // change of its state.
    NoteCrashReportConnectState(BuildGuidHex(), GetState(), m_Header.cloudUserId, m_Header.deviceId);
    return true;
}

// Takes over the session's id and time before any transition, because OnRunning compares the id
// with the header's and the app-running event reports the time.
void BaseVeltoConnectClient::OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsedMs)
{
    m_NewSession = sessionId != m_SessionId;
    m_SessionId = sessionId;
    m_SessionElapsedMs = elapsedMs;
    if (state == kConnectSessionPaused)
    {
        RequestState(kClientPaused);
        return;
    }
    if (state == kConnectSessionStopped)
    {
        Shutdown();
        return;
    }
    // A stopped client is set up again here, so a new session can follow a shutdown. If the
    // settings do not allow a start, the notification ends here.
    const int32_t current = GetState();
    if ((current == kClientIdle || current == kClientStopped) && !InitializeFromSettings())
        return;
    if (state == kConnectSessionStarted || (state == kConnectSessionResumed && m_NewSession))
    {
        // The advertising id is asked for when a session begins, not on a plain resume. The client
        // may still be fetching then, in which case the answer waits in the pending list.
        if (RequestState(kClientRunning))
            RequestAdsId();
    }
    else if (state == kConnectSessionResumed)
        RequestState(kClientRunning);
}

// Returns false when the client may not start: there is no settings record, or no override is
// enabled and the session is not interactive. An enabled override starts it in a non-interactive
// session too.
bool BaseVeltoConnectClient::InitializeFromSettings()
{
    const ConnectSettingsRecord* settings = ConnectSettingsInstance();
    if (settings == nullptr)
        return false;
    int32_t mode = -1;
    if (settings->overrideEnabled)
    {
        if (!settings->overrideConfigUrl.empty())
            m_ConfigUrlOverride = settings->overrideConfigUrl;
        if (!settings->overrideEventsUrl.empty())
        {
            // One override address replaces both event endpoints.
            m_EventsUrlOverride = settings->overrideEventsUrl;
            m_NewEventsUrlOverride = settings->overrideEventsUrl;
        }
        mode = settings->startCleanMode;
    }
    else if (!IsInteractiveSession())
        return false;
    const PlayerSettings* player = PlayerSettingsInstanceIfExists();
    const core::string cloud = player != nullptr ? player->cloudProjectId : core::string();
    const core::string local = player != nullptr ? GuidHex(player->productGUID) : GuidHex(GUID());
    // Clean modes 0 to 2 pass through and other values become 0, so 5 gives 0, as does the -1 that
    // stands when no override is enabled.
    SetupProjectIds(cloud, local, mode >= 0 && mode <= 2 ? mode : 0);
    return true;
}

void BaseVeltoConnectClient::SetupProjectIds(const core::string& cloudProjectId, const core::string& localProjectId,
                                             int32_t mode)
{
    // A project without a cloud id gets "local." plus its local id as app id.
    m_AppId = cloudProjectId.empty() ? core::string((std::string("local.") + localProjectId.c_str()).c_str())
                                     : cloudProjectId;
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_StartCleanMode = mode;
    // Comes last because OnInitialized reads the ids and the mode stored above.
    RequestState(kClientInitialized);
}

// Takes the first id found in this order: the settings record's cache, the preferences, the legacy
// store, a new random one. Legacy and new ids are written to the preferences, so the next launch
// finds the same id there. Without a settings record the result is empty and no id is made.
core::string BaseVeltoConnectClient::ResolveCloudUserId()
{
    ConnectSettingsRecord* settings = ConnectSettingsInstance();
    if (settings == nullptr)
        return core::string();
    core::string chosen = settings->cachedCloudUserId;
    if (chosen.empty())
    {
        const std::string stored = PlayerPrefs::GetString(kCloudUserIdKey, "");
        if (!stored.empty() && stored != kNoCloudUserId)
            chosen = stored.c_str();
    }
    if (chosen.empty())
    {
        chosen = CloudWebService::ReadLegacyCloudUserId();
        if (!chosen.empty())
            PlayerPrefs::SetString(kCloudUserIdKey, chosen.c_str());
    }
    if (chosen.empty())
    {
        chosen = NewGuidHex();
        PlayerPrefs::SetString(kCloudUserIdKey, chosen.c_str());
        // A new id exists nowhere else yet, so it is synced at once; losing it would make this
        // player a new user at the next launch.
        PlayerPrefs::Sync();
    }
    settings->cachedCloudUserId = chosen;
    return chosen;
}

void BaseVeltoConnectClient::OnInitialized()
{
    m_State.store(kClientInitialized, std::memory_order_release);
    m_ConfigReady = false;
    m_Header.appId = m_AppId;
    m_Header.sdkVersion = SdkVersion();
    m_Header.platform = GetPlatformName();
    m_Header.platformId = kRuntimePlatformCode;
    m_Header.localProjectId = m_LocalProjectId;
    m_Header.debugDevice = IsDebugBuild();
    m_Header.userId = ResolveCloudUserId();
    // Decides where the persistent values live, in a handler file or in the preferences. Loading
    // and saving both follow this flag, so they use the same place.
    m_ValuesInFile = !GetPersistentDataPath().empty();
    // The handler is kept if there already is one. The reference taken here is given back by
    // Shutdown.
    if (m_Handler == nullptr)
    {
        m_Handler = CreateServiceHandler();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    // Joined before the listener is set and any file is read, so the first restored text already
    // finds its reader. The flag prevents a second entry in the registry.
    if (!m_JoinedConnect)
        m_JoinedConnect = m_Registry->Join("connect", &BaseVeltoConnectClient::OnConnectConfig, this);
    if (m_Handler != nullptr)
    {
        m_Handler->Initialize(m_AppId, static_cast<uint32_t>(m_StartCleanMode));
        m_Handler->SetListener(this);
    }
}

// Reached through the registry's Dispatch, which OnFileRestored calls on the transport's worker.
// It fills a separate copy under the lock, and m_Config stays untouched until AdoptWorkerConfig.
void BaseVeltoConnectClient::OnConnectConfig(void* userData, const char*, JsonReadTransfer& reader)
{
    BaseVeltoConnectClient* client = static_cast<BaseVeltoConnectClient*>(userData);
    std::lock_guard<std::mutex> lock(client->m_WorkerConfigLock);
    ReadConnectConfig(reader, client->m_WorkerConfig);
    client->m_WorkerConfigChanged = true;
}

// The main thread's half of the exchange: copies a changed config into m_Config and moves a new
// entity tag into the persistent values. With nothing new it changes nothing, so it can be called
// before each use of m_Config.
void BaseVeltoConnectClient::AdoptWorkerConfig()
{
    std::lock_guard<std::mutex> lock(m_WorkerConfigLock);
    if (m_WorkerConfigChanged)
    {
        m_Config = m_WorkerConfig;
        m_WorkerConfigChanged = false;
    }
    if (!m_WorkerEntityTag.empty())
    {
        if (m_Values != nullptr)
            m_Values->configEtag = m_WorkerEntityTag;
        m_WorkerEntityTag.clear();
    }
}

void BaseVeltoConnectClient::OnFetchConfig()
{
    const int32_t previous = m_State.exchange(kClientFetchingConfig, std::memory_order_acq_rel);
    // A pause interrupted an earlier fetch whose answer is still to come. Being back in the
    // fetching state is enough: ApplyConnectConfig will go on to running, and a second download is
    // avoided.
    if (previous == kClientPaused && !m_ConfigReady)
        return;
    m_ConfigReady = false;
    // The first time, the stored file is read before the download, because it can supply the
    // config endpoint. Later fetches already have one and go straight to the network.
    if (m_ConfigReadOnce.load(std::memory_order_acquire))
        FetchRemoteConfig();
    else
        RestoreConfigFile();
}

void BaseVeltoConnectClient::RestoreConfigFile()
{
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync(core::string("config"));
}

void BaseVeltoConnectClient::FetchRemoteConfig()
{
    if (m_Handler == nullptr)
        return;
    // Has to run before the address is built: without an override the endpoint comes from the
    // config just read from the file.
    AdoptWorkerConfig();
    if (m_ConfigUrlOverride.empty())
        m_ConfigUrlOverride = m_Config.configEndPoint;
    // With a cloud project and app id "abc" the address ends in "/abc.json"; projects without one
    // share "localproject.json". An address over 2,047 characters is cut to fit.
    char url[2048];
    if (!m_CloudProjectId.empty())
        std::snprintf(url, sizeof(url), "%s/%s.json", m_ConfigUrlOverride.c_str(), m_AppId.c_str());
    else
        std::snprintf(url, sizeof(url), "%s/localproject.json", m_ConfigUrlOverride.c_str());
    CloudWebService::WWWRestHeaderMap headers;
    headers["platform"] = GetPlatformName();
    headers["clouduserid"] = m_Header.cloudUserId;
    headers["userid"] = m_Header.userId;
    headers["debug_device"] = m_Header.debugDevice ? "true" : "false";
    headers["platformid"] = std::to_string(kRuntimePlatformCode).c_str();
    headers["deviceid"] = m_Header.deviceId;
    headers["sdk_ver"] = m_Header.sdkVersion;
    headers["localprojectid"] = m_LocalProjectId;
    headers["appid"] = m_AppId;
    headers["sessionid"] = std::to_string(m_SessionId).c_str();
    headers["build_guid"] = BuildGuidHex();
    // Makes the request conditional in the HTTP sense: the server can answer that the config still
    // matches this tag instead of sending it again.
    if (m_Values != nullptr && !m_Values->configEtag.empty())
        headers["If-None-Match"] = m_Values->configEtag;
    m_Handler->DownloadFile(core::string("config"), core::string(url), &headers);
}

void BaseVeltoConnectClient::OnConfigDownloaded(const core::string&, const core::string& entityTag)
{
    if (GetState() == kClientStopped)
        return;
    // The persistent values belong to the main thread, so the tag is parked under the lock until
    // AdoptWorkerConfig. An empty tag leaves the previous one in place.
    if (!entityTag.empty())
    {
        std::lock_guard<std::mutex> lock(m_WorkerConfigLock);
        m_WorkerEntityTag = entityTag;
    }
    // The config is read back from the file, so downloaded and stored texts take the same path
    // through OnFileRestored.
    RestoreConfigFile();
}

void BaseVeltoConnectClient::OnFileRestored(const core::string&, const core::string& text, bool found)
{
    // The transport's worker: the listeners read the text here; everything
    // that touches the handler, the preferences or the client's own records
    // waits for the main thread's next step.
    if (GetState() == kClientStopped)
        return;
    if (found)
        m_Registry->Dispatch(text);
    // The first read asks Step to load the values and start the download; later reads ask it to
    // apply the config. A missing file still raises the flag, so a first launch goes on to the
    // download.
    if (m_ConfigReadOnce.exchange(true, std::memory_order_acq_rel))
        m_ApplyRequested.store(true, std::memory_order_release);
    else
        m_LoadAndFetchRequested.store(true, std::memory_order_release);
}

void BaseVeltoConnectClient::ApplyConnectConfig()
{
    AdoptWorkerConfig();
    // Set before the request at the end, where RequestState uses it to choose between running and
    // paused. Events waiting for a disabled service are dropped.
    m_ConnectEnabled = m_Config.enabled;
    if (!m_ConnectEnabled)
        DropPendingEvents();
    // A negative version means the config names none, and the present one stays.
    if (m_Config.protocolVersion >= 0)
        m_ProtocolVersion = m_Config.protocolVersion;
    m_IntervalIndex = 0;
    m_IntervalSec = m_Config.appRunningTimeouts.empty() ? kDefaultIntervalSec
                                                        : static_cast<uint32_t>(m_Config.appRunningTimeouts[0]);
    m_ConfigReady = true;
    // If the session was paused during the download, the client stays paused. The config counts as
    // ready, so a resume in the same session runs without another fetch.
    if (GetState() == kClientFetchingConfig)
        RequestState(kClientRunning);
}

// Called before the first download, so that the stored entity tag can go into its headers. Missing
// or empty text leaves the values as they are.
void BaseVeltoConnectClient::LoadPersistentValues()
{
    if (m_Values == nullptr)
        return;
    if (m_ValuesInFile)
    {
        core::string text;
        if (m_Handler != nullptr && m_Handler->ReadFile(core::string("values"), text))
            m_Values->FromJsonText(text);
        return;
    }
    const std::string text = PlayerPrefs::GetString(kValuesKey, "");
    if (!text.empty())
        m_Values->FromJsonText(core::string(text.c_str()));
}

void BaseVeltoConnectClient::SavePersistentValues()
{
    if (m_Values == nullptr)
        return;
    const core::string text = m_Values->ToJsonText();
    if (m_ValuesInFile)
    {
        if (m_Handler != nullptr)
            m_Handler->SaveFile(core::string("values"), text);
        return;
    }
    PlayerPrefs::SetString(kValuesKey, text.c_str());
}

// Brings the transport up in the order intake, dispatcher, start events, then waiting events. It
// also runs on a resume, where the start events are skipped because the session id is unchanged.
void BaseVeltoConnectClient::OnRunning()
{
    m_State.store(kClientRunning, std::memory_order_release);
    bool sessionStart = false;
    if (m_NewSession || m_SessionId != m_Header.sessionId)
    {
        if (m_Handler != nullptr)
            m_Handler->BeginSession();
        // Must precede ToJson below, or the new session's events would be sent under the old
        // session's id.
        m_Header.sessionId = m_SessionId;
        sessionStart = true;
    }
    const GroupingConfig& grouping = m_Config.session.grouping;
    if (m_Handler != nullptr)
    {
        m_Handler->StartEventIntake(m_Header.ToJson(), static_cast<int32_t>(grouping.maxNumInQueue),
                                    static_cast<int32_t>(grouping.maxTimeout));
        CloudWebService::DispatchConfig dispatch;
        CloudWebService::WWWRestHeaderMap headers;
        if (IsDebugBuild())
            headers["debug_device"] = "true";
        // Override addresses win over those of the config.
        dispatch.eventsEndPoint = !m_EventsUrlOverride.empty() ? m_EventsUrlOverride : m_Config.eventsEndPoint;
        dispatch.newEventsEndPoint =
            !m_NewEventsUrlOverride.empty() ? m_NewEventsUrlOverride : m_Config.newEventsEndPoint;
        // Version 0, the unversioned form, uses dispatch protocol 1; other versions use 2.
        dispatch.protocol = m_ProtocolVersion != 0 ? 2 : 1;
        dispatch.maxEventsPerRequest = grouping.maxNumInGroup;
        dispatch.retryIntervals.clear();
        for (int32_t seconds : m_Config.session.dispatchRetry)
            dispatch.retryIntervals.push_back(static_cast<uint32_t>(seconds));
        dispatch.archiveExpirySeconds = grouping.archivedSessionExpiry;
        dispatch.maxContinuousRequests = grouping.maxContinuousRequest;
        dispatch.continuousPauseSeconds = grouping.maxContinuousRequestTimeout;
        m_Handler->StartDispatcher(dispatch, headers);
    }
    // Read before the install flag is set below, so that UpdateDeviceInfo does not report an
    // update on the very launch that reports the install.
    const bool installed = m_Values != nullptr && m_Values->appInstalled;
    if (sessionStart)
    {
        AppStartEvent start;
        QueueEvent(start, true);
        if (m_Values != nullptr && !m_Values->appInstalled)
        {
            AppInstallEvent install;
            install.engineVersion = kEngineVersionText;
            install.appVersion = ReadConnectDeviceFacts().appVersion;
            QueueEvent(install, true);
            m_Values->appInstalled = true;
        }
    }
    UpdateDeviceInfo(installed);
    // Comes after both steps that change the values, so the install flag, the hash and the
    // versions are stored together.
    SavePersistentValues();
    // Without a transport the waiting events stay where they are.
    if (m_Handler != nullptr)
    {
        // The list is swapped out under the lock and handed over without it, so the handler is not
        // called while m_PendingLock is held. The handler takes its own reference, and the list's
        // is then released.
        std::deque<CloudWebService::SerializedEvent*> pending;
        {
            std::lock_guard<std::mutex> lock(m_PendingLock);
            pending.swap(m_Pending);
        }
        for (CloudWebService::SerializedEvent* record : pending)
        {
            m_Handler->QueueEvent(record);
            record->Release();
        }
    }
    // Cleared last, so that a later resume of this session can take the short way from paused to
    // running.
    m_NewSession = false;
}

// Sends the device description when it differs from the one last reported, and an update event
// before it when an installed player's versions changed.
void BaseVeltoConnectClient::UpdateDeviceInfo(bool installed)
{
    if (m_Values == nullptr)
        return;
    const ConnectDeviceFacts facts = ReadConnectDeviceFacts();
    DeviceInfoEvent info(facts);
    const core::string osText = facts.osName + " " + facts.osVersion;
    // Compares with what this process saw last, so a resume with unchanged facts stops here. The
    // stored hash then covers what earlier launches reported.
    const bool changed = osText != m_LastOsVersion || facts.appVersion != m_LastAppVersion ||
                         m_LastEngineVersion != kEngineVersionText || facts.rooted != m_LastRooted ||
                         facts.debugBuild != m_LastDebugBuild;
    m_LastOsVersion = osText;
    m_LastAppVersion = facts.appVersion;
    m_LastEngineVersion = kEngineVersionText;
    m_LastRooted = facts.rooted;
    m_LastDebugBuild = facts.debugBuild;
    if (!changed || info.GetHash() == m_Values->appInfoHash)
        return;
    info.Fill();
    m_Values->appInfoHash = info.GetHash();
    bool updateQueued = false;
    if (installed)
    {
        AppUpdateEvent update;
        // Just the changed versions are filled in: with app version "1.0" stored and "1.1" running
        // on the same engine, the event carries the app version alone. If neither changed, no
        // update is queued.
        if (m_Values->engineVersion != kEngineVersionText)
            update.engineVersion = kEngineVersionText;
        if (m_Values->appVersion != facts.appVersion)
            update.appVersion = facts.appVersion;
        if (!update.engineVersion.empty() || !update.appVersion.empty())
        {
            QueueEvent(update, true);
            updateQueued = true;
        }
    }
    QueueEvent(info, true);
    // In the remaining case, installed and no update queued, the stored versions already match.
    if (!installed || updateQueued)
    {
        m_Values->engineVersion = kEngineVersionText;
        m_Values->appVersion = facts.appVersion;
    }
}

void BaseVeltoConnectClient::SendAppRunning()
{
    AppRunningEvent running(static_cast<uint32_t>(m_SessionElapsedMs / 1000), 0, 0, 0);
    running.localTimeOffset = GetLocalTimeOffset();
    QueueEvent(running, false);
}

void BaseVeltoConnectClient::SendAppRunningAndSave()
{
    SendAppRunning();
    SavePersistentValues();
}

void BaseVeltoConnectClient::OnPaused()
{
    // Sent before the state changes, because a non-immediate event reaches the handler only while
    // the client is running; afterwards it would land in the pending list.
    SendAppRunningAndSave();
    m_State.store(kClientPaused, std::memory_order_release);
    if (m_Handler != nullptr)
    {
        m_Handler->Flush();
        m_Handler->PauseEventIntake(true);
    }
}

void BaseVeltoConnectClient::OnStopped()
{
    // A paused client already sent and saved this when it paused.
    if (GetState() == kClientRunning)
        SendAppRunningAndSave();
    AppStopEvent stop;
    // Immediate, so it reaches the handler even from paused. The flush follows it, and the intake
    // closes after that.
    QueueEvent(stop, true);
    if (m_Handler != nullptr)
        m_Handler->Flush();
    // OnConfigDownloaded and OnFileRestored test for this state, so an answer that arrives late is
    // ignored.
    m_State.store(kClientStopped, std::memory_order_release);
    if (m_Handler != nullptr)
    {
        m_Handler->StopEventIntake();
        m_Handler->StopDispatcher();
    }
}

// Stops the client and gives up the handler. It does nothing when idle, without a handler or
// inside a transition, so calling it twice is harmless.
void BaseVeltoConnectClient::Shutdown()
{
    if (GetState() == kClientIdle || m_Handler == nullptr || m_TransitionBusy)
        return;
    // OnStopped still queues and flushes through the handler, so this has to come before the
    // release.
    RequestState(kClientStopped);
    if (m_JoinedConnect)
    {
        m_Registry->Leave("connect", &BaseVeltoConnectClient::OnConnectConfig, this);
        m_JoinedConnect = false;
    }
    // The listener is cleared first because the handler can outlive this reference and would
    // otherwise call back into a client that is gone.
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
}

void BaseVeltoConnectClient::QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate)
{
    if (CloudWebService::SerializedEvent* record = SerializeEvent(event, m_ProtocolVersion, m_ServiceName))
        QueueEventRecord(record, immediate);
}

void BaseVeltoConnectClient::SendEvent(CloudWebService::CloudServiceEvent& event)
{
    // The qualified call passes by VeltoConnectClient::QueueEvent, so the count of users checked
    // there does not hold back events that arrive this way.
    BaseVeltoConnectClient::QueueEvent(event, false);
}

// Takes over the caller's reference on both paths: it is released after the hand-over or kept by
// the pending list. False means that the handler refused the record.
bool BaseVeltoConnectClient::QueueEventRecord(CloudWebService::SerializedEvent* record, bool immediate)
{
    if (m_Handler != nullptr && (immediate || GetState() == kClientRunning))
    {
        // The transport takes its own reference; a record it refuses is lost.
        const bool queued = m_Handler->QueueEvent(record);
        record->Release();
        return queued;
    }
    // Until the transport runs; the newest 1,000 are kept, so a player that
    // never starts a client does not grow the list forever.
    std::lock_guard<std::mutex> lock(m_PendingLock);
    // Makes room by releasing the oldest record, so the size stays at the limit.
    if (m_Pending.size() >= kMaxPendingEvents)
    {
        m_Pending.front()->Release();
        m_Pending.pop_front();
    }
    m_Pending.push_back(record);
    return true;
}

size_t BaseVeltoConnectClient::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    return m_Pending.size();
}

std::vector<core::string> BaseVeltoConnectClient::GetPendingTexts()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    std::vector<core::string> texts;
    for (const CloudWebService::SerializedEvent* record : m_Pending)
        texts.push_back(record->text);
    return texts;
}

void BaseVeltoConnectClient::DropPendingEvents()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    for (CloudWebService::SerializedEvent* record : m_Pending)
        record->Release();
    m_Pending.clear();
}

// The main thread's regular step: carries out what the transport's callbacks asked for, then sends
// the periodic app-running event. The requests come first because they matter in states other than
// running.
void BaseVeltoConnectClient::Step()
{
    // The exchange takes the request and clears it in one operation, so it is served once and one
    // raised meanwhile is not lost. The values are loaded first because the download uses their
    // entity tag.
    if (m_LoadAndFetchRequested.exchange(false, std::memory_order_acq_rel))
    {
        LoadPersistentValues();
        FetchRemoteConfig();
    }
    if (m_ApplyRequested.exchange(false, std::memory_order_acq_rel))
        ApplyConnectConfig();
    if (!m_AnalyticsStarted || GetState() != kClientRunning)
        return;
    const uint32_t now = static_cast<uint32_t>(ElapsedRealtime());
    // Zero means the timer has not started; the first running step notes the time and sends
    // nothing.
    if (m_LastTickSec == 0)
    {
        m_LastTickSec = now;
        return;
    }
    if (now - m_LastTickSec < m_IntervalSec)
        return;
    const std::vector<int32_t>& intervals = m_Config.appRunningTimeouts;
    // Moves along the configured waits and stays on the last. With 30, 60 and 120 the events come
    // after 30, 60, 120 and again 120 seconds; an empty list gives the default wait each time.
    if (m_IntervalIndex + 1 < intervals.size())
        ++m_IntervalIndex;
    m_IntervalSec =
        m_IntervalIndex < intervals.size() ? static_cast<uint32_t>(intervals[m_IntervalIndex]) : kDefaultIntervalSec;
    m_LastTickSec = now;
    SendAppRunning();
}

// ---- VeltoConnectClient ----

VeltoConnectClient::VeltoConnectClient()
{
    // The base class works through this pointer and skips loading, saving and the device report
    // while it is null.
    m_Values = &m_PersistentValues;
    GetEngineCallbacks().ConnectSessionStateChanged.Register(&ConnectSessionListener);
    m_RemoteSettings.Listen(&GetConfigRegistry());
    m_Listening = true;
}

VeltoConnectClient::~VeltoConnectClient()
{
    // Leaves both sources before stopping, so no session change arrives during the shutdown. The
    // registry is still alive here; the base destructor releases its reference later.
    if (m_Listening)
    {
        GetEngineCallbacks().ConnectSessionStateChanged.Unregister(&ConnectSessionListener);
        m_RemoteSettings.Unlisten(&GetConfigRegistry());
        m_Listening = false;
    }
    // Done here, while this class's own part still exists, so the last events and values can go
    // out. The base destructor's call then returns early.
    Shutdown();
}

void VeltoConnectClient::QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate)
{
    // With no analytics user counted, the event is dropped before it is serialised and does not
    // wait in the pending list.
    if (m_EnableCount == 0)
        return;
    BaseVeltoConnectClient::QueueEvent(event, immediate);
}

// Null when there is no services manager. The client then works without a transport and its events
// stay in the pending list.
CloudWebService::CloudServiceHandler* VeltoConnectClient::CreateServiceHandler()
{
    CloudWebService::CloudWebServicesManager* manager = CloudWebService::CloudWebServicesManagerInstance();
    return manager != nullptr ? manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics) : nullptr;
}

core::string VeltoConnectClient::GetDeviceId()
{
    const char* device = DeviceUniqueIdentifier();
    return device != nullptr ? device : "";
}

void VeltoConnectClient::OnInitialized()
{
    m_Header.deviceId = GetDeviceId();
    m_Header.buildGuid = BuildGuidHex();
    BaseVeltoConnectClient::OnInitialized();
}

void VeltoConnectClient::OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled,
                                         const core::string& errorText)
{
    // A failed or empty answer sends nothing. A good one is queued as non-immediate, so it waits
    // if the config is still being fetched.
    if (!errorText.empty() || advertisingId.empty())
        return;
    DeviceInfoEvent info(advertisingId, trackingEnabled);
    QueueEvent(info, false);
}

// Asks when the settings allow it and the session is interactive. The provider is handed this
// client as the receiver of the answer, which OnAdsIdReceived handles.
void VeltoConnectClient::RequestAdsId()
{
    const ConnectSettingsRecord* settings = ConnectSettingsInstance();
    if (settings == nullptr || !settings->adsIdEnabled || !IsInteractiveSession())
        return;
    if (AdvertisingIdProvider* provider = GetAdvertisingIdProvider())
        provider->Request(this);
}

// Counts users instead of holding a flag: after two enables and one disable the count is 1 and
// events still flow. A surplus disable leaves it at 0.
void VeltoConnectClient::SetAnalyticsEnabled(bool enabled)
{
    if (enabled)
        ++m_EnableCount;
    else if (m_EnableCount > 0)
        --m_EnableCount;
}

// Makes the client on first use. VeltoConnectClientInstance returns null instead, for callers that
// must not bring one into being.
VeltoConnectClient* GetVeltoConnectClient()
{
    if (s_Client == nullptr)
    {
        s_Client = VELTO_NEW(VeltoConnectClient, kMemCloudService);
    }
    return s_Client;
}

VeltoConnectClient* VeltoConnectClientInstance()
{
    return s_Client;
}

void DestroyVeltoConnectClient()
{
    if (s_Client == nullptr)
        return;
    // The analytics object stops using the client's hand-over and values.
    if (VeltoAnalyticsManager* manager = VeltoAnalyticsManagerInstance())
        manager->GetConnection().DetachClient();
    VeltoConnectClient* client = s_Client;
    // Cleared before the delete, so that code running during destruction finds no client instead
    // of one being torn down.
    s_Client = nullptr;
    VELTO_DELETE(client, kMemCloudService);
}
} // namespace VeltoEngine::Connect
