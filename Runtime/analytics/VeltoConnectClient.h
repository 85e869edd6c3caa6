#pragma once
// The connect client: the engine's producer of analytics data. It keeps the
// identity of the app, the user, the device and the play session, follows
// the session tracker's events through six states (idle, initialised,
// fetching the configuration, running, paused, stopped), fetches the remote
// configuration, and hands every event to the transport's handler of the
// analytics service, which groups, archives and posts them.
//
// The client only starts with connect settings (SetConnectSettings, the
// stand-in for manager-table entry 22): without them it stays idle, events
// wait in a pending list bounded to the newest 1,000, and nothing is sent.
// The shipped player installs none.
//
// Threading: the main thread runs the session events, the transitions and
// their entry operations, the per-frame step and the event hand-over. The
// transport's worker runs OnFileRestored, which only dispatches the text to
// the configuration listeners and leaves the rest (loading the persistent
// values, the download, applying the "connect" values) to the next
// per-frame step on the main thread. The state is atomic; the pending list
// has its own lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/ConnectConfig.h"
#include "Runtime/analytics/RemoteSettingsStore.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/platform/AdvertisingIdProvider.h"

namespace VeltoEngine::CloudWebService
{
class CloudServiceEvent;
struct SerializedEvent;
} // namespace VeltoEngine::CloudWebService

namespace VeltoEngine::Connect
{
enum ConnectClientState : int32_t
{
    kClientIdle = 0,
    kClientInitialized = 1,
    kClientFetchingConfig = 2,
    kClientRunning = 3,
    kClientPaused = 4,
    kClientStopped = 5,
};

// What the client reads from the connect settings: with the override
// switch on, its own service addresses and the archive's start-clean mode.
struct ConnectSettingsRecord
{
    bool overrideEnabled = false;
    core::string overrideConfigUrl;
    core::string overrideEventsUrl;
    int32_t startCleanMode = -1;
    core::string cachedCloudUserId;
    bool adsIdEnabled = false;
};
// Not owned; null (the player's default) leaves the client idle.
void SetConnectSettings(ConnectSettingsRecord* settings);
ConnectSettingsRecord* ConnectSettingsInstance();

// The "common" object in front of each batch; keys in this order, the later
// ones only when set.
struct CommonHeader
{
    core::string appId;
    core::string userId;
    uint64_t sessionId = 0;
    core::string platform;
    uint32_t platformId = 0;
    core::string sdkVersion;
    bool debugDevice = false;
    core::string cloudUserId;
    core::string cloudProjectId;
    core::string organizationId;
    core::string localProjectId;
    core::string buildGuid;
    core::string machineId;
    core::string deviceId;

    core::string ToJson() const;
};

class BaseVeltoConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    static constexpr size_t kMaxPendingEvents = 1000;
    static constexpr uint32_t kDefaultIntervalSec = 3600;

    BaseVeltoConnectClient();
    ~BaseVeltoConnectClient() override;
    BaseVeltoConnectClient(const BaseVeltoConnectClient&) = delete;
    BaseVeltoConnectClient& operator=(const BaseVeltoConnectClient&) = delete;

    // Transport listener.
    void OnConfigDownloaded(const core::string& fileName, const core::string& entityTag) override;
    void OnFileRestored(const core::string& fileName, const core::string& text, bool found) override;

    // Takes the record's reference.
    virtual bool QueueEventRecord(CloudWebService::SerializedEvent* record, bool immediate);
    virtual void QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate);
    virtual CloudWebService::CloudServiceHandler* CreateServiceHandler() = 0;
    virtual void OnInitialized();
    virtual void OnFetchConfig();
    virtual void OnRunning();
    virtual void SendAppRunningAndSave();
    virtual void OnPaused();
    virtual void OnStopped();
    virtual void SendAppRunning();
    // After a new session starts running: the advertising identifier, where
    // the client asks for it.
    virtual void RequestAdsId() {}

    // False when refused: inside another transition, or not in the table.
    bool RequestState(int32_t requested);
    void OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsedMs);
    // The plain hand-over (the analytics object's), without the enable count.
    void SendEvent(CloudWebService::CloudServiceEvent& event);
    bool InitializeFromSettings();
    void SetupProjectIds(const core::string& cloudProjectId, const core::string& localProjectId, int32_t mode);
    void Shutdown();
    // The per-frame step (player-loop slot 8): what the worker left for the
    // main thread, then the app-running timer.
    void Step();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    const CommonHeader& GetHeader() const { return m_Header; }
    const core::string& GetAppId() const { return m_AppId; }
    int32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    bool IsConfigReady() const { return m_ConfigReady; }
    bool IsConnectEnabled() const { return m_ConnectEnabled; }
    size_t GetPendingCount();
    // The waiting events' texts, oldest first.
    std::vector<core::string> GetPendingTexts();
    ConfigListenerRegistry& GetConfigRegistry() { return *m_Registry; }
    const ConfigValue& GetConfig() const { return m_Config; }
    void SetAnalyticsStarted(bool started) { m_AnalyticsStarted = started; }
    CloudWebService::CloudServiceHandler* GetHandler() { return m_Handler; }

protected:
    void FetchRemoteConfig();
    void RestoreConfigFile();
    void ApplyConnectConfig();
    void LoadPersistentValues();
    void SavePersistentValues();
    void UpdateDeviceInfo(bool installed);
    core::string ResolveCloudUserId();

    const char* m_ServiceName = "analytics";
    PersistentValues* m_Values = nullptr;
    CommonHeader m_Header;

private:
    static void OnConnectConfig(void* userData, const char* key, JsonReadTransfer& reader);
    void DropPendingEvents();
    // Main thread: takes what the worker last read (the configuration and
    // the download's entity tag) into the client's own records.
    void AdoptWorkerConfig();

    std::atomic<int32_t> m_State{kClientIdle};
    bool m_TransitionBusy = false;
    bool m_ConfigReady = false;
    std::atomic<bool> m_ConfigReadOnce{false};
    bool m_ConnectEnabled = true;
    bool m_NewSession = false;
    bool m_ValuesInFile = false;
    bool m_AnalyticsStarted = false;
    bool m_JoinedConnect = false;
    core::string m_AppId;
    core::string m_CloudProjectId;
    core::string m_LocalProjectId;
    int32_t m_ProtocolVersion = 0;
    int32_t m_StartCleanMode = 0;
    core::string m_ConfigUrlOverride;
    core::string m_EventsUrlOverride;
    core::string m_NewEventsUrlOverride;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionElapsedMs = 0;
    uint32_t m_LastTickSec = 0;
    uint32_t m_IntervalIndex = 0;
    uint32_t m_IntervalSec = kDefaultIntervalSec;
    CloudWebService::CloudServiceHandler* m_Handler = nullptr;
    std::mutex m_PendingLock;
    std::deque<CloudWebService::SerializedEvent*> m_Pending;
    ConfigListenerRegistry* m_Registry;
    // The main thread's configuration; only AdoptWorkerConfig writes it.
    ConfigValue m_Config;
    // The worker reads the configuration into m_WorkerConfig and notes the
    // download's tag; the main thread copies both under the lock, so a fetch
    // finishing while a step reads the intervals or end points races nothing.
    std::mutex m_WorkerConfigLock;
    ConfigValue m_WorkerConfig;
    core::string m_WorkerEntityTag;
    bool m_WorkerConfigChanged = false;
    // Written on the worker, taken by the next main-thread step.
    std::atomic<bool> m_LoadAndFetchRequested{false};
    std::atomic<bool> m_ApplyRequested{false};
    // The last device information seen in this process.
    core::string m_LastOsVersion;
    core::string m_LastAppVersion;
    core::string m_LastEngineVersion;
    bool m_LastRooted = false;
    bool m_LastDebugBuild = false;
};

class VeltoConnectClient final : public BaseVeltoConnectClient, public AdvertisingIdListener
{
public:
    VeltoConnectClient();
    ~VeltoConnectClient() override;

    void QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate) override;
    CloudWebService::CloudServiceHandler* CreateServiceHandler() override;
    void OnInitialized() override;
    void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled,
                         const core::string& errorText) override;

    // on: one more user wants events sent; off: one fewer (never below 0).
    void SetAnalyticsEnabled(bool enabled);
    int32_t GetEnableCount() const { return m_EnableCount; }
    PersistentValues& GetPersistentValues() { return m_PersistentValues; }
    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }
    void RequestAdsId() override;

private:
    static void OnSessionList(int32_t state, int32_t, int32_t);
    // The platform's unique device identifier; empty when it gives none.
    static core::string GetDeviceId();

    PersistentValues m_PersistentValues;
    RemoteSettingsStore m_RemoteSettings;
    bool m_Listening = false;
    int32_t m_EnableCount = 1;
};

// The one client, made on the first call; the runtime initialisation table's
// clean-up destroys it. VeltoConnectClientInstance answers null before.
VeltoConnectClient* GetVeltoConnectClient();
VeltoConnectClient* VeltoConnectClientInstance();
void DestroyVeltoConnectClient();
} // namespace VeltoEngine::Connect
