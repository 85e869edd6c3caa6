#pragma once
// The engine's analytics object behind the script analytics classes: it
// checks each custom event against the limits the remote configuration sets
// (name length, parameter count and size, events per hour) and hands accepted
// events on as "custom" cloud events. The manager makes the object on first
// use and installs itself as the natives' source.
//
// Until a connect client runs, handed-over events wait in a pending list
// bounded to the newest 1,000, so a player that never sends (no connect
// settings) does not grow it forever.
//
// Threading: custom events are sent on the main thread; the configuration
// reader runs on the transport's worker and writes the limits, which are
// therefore atomics. The reference count is atomic (ThreadSharedObject).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "Runtime/analytics/CloudServiceEvent.h"
#include "Runtime/analytics/ConnectConfig.h"
#include "Runtime/analytics/UserCustomEvent.h"
#include "Runtime/objects/GameManager.h"

class JsonReadTransfer;
class LoadedObjectList;

namespace VeltoEngine::Connect
{
class VeltoConnectClient;
}

namespace VeltoEngine::CloudWebService
{
struct SerializedEvent;
}

namespace VeltoEngine::Analytics
{
enum CustomEventResult : int32_t
{
    kCustomEventOk = 0,
    kCustomEventNotInitialized = 1,
    kCustomEventAnalyticsDisabled = 2,
    kCustomEventTooManyItems = 3,
    kCustomEventSizeLimitReached = 4,
    kCustomEventTooManyRequests = 5,
};

// The "analytics" member of the configuration; a missing key keeps a value.
struct CustomEventLimits
{
    std::atomic<bool> enabled{true};
    std::atomic<uint32_t> maxNameSize{100};
    std::atomic<uint32_t> maxEventPerHour{100};
    std::atomic<uint32_t> maxNumOfItems{10};
    std::atomic<uint32_t> maxTotalItemsSize{500};
};
void ReadAnalyticsConfig(JsonReadTransfer& reader, CustomEventLimits& limits);

// A custom event as the transport carries it: "name", then "custom_params"
// in insertion order when the event has parameters.
class CustomCloudEvent final : public CloudWebService::CloudServiceEvent
{
public:
    explicit CustomCloudEvent(const UserCustomEvent& event);
    void WriteFields(JsonWriteTransfer& transfer) override;

private:
    const UserCustomEvent& m_Event;
};

// Where accepted events go: the connect client's hand-over when a client
// exists, else the pending list below.
class ConnectEventSink
{
public:
    virtual void SendEvent(CloudWebService::CloudServiceEvent& event) = 0;
    virtual uint64_t Now() const = 0;

protected:
    ~ConnectEventSink() = default;
};

// Serialised at once and kept in arrival order until a connect client takes
// them. Main thread; the lock lets the transport's worker take them later.
class PendingEventList final : public ConnectEventSink
{
public:
    static constexpr size_t kMaxPendingEvents = 1000;
    using WallClockMs = uint64_t (*)();

    explicit PendingEventList(WallClockMs clock);
    ~PendingEventList();
    PendingEventList(const PendingEventList&) = delete;
    PendingEventList& operator=(const PendingEventList&) = delete;

    // Stamps the event with now, writes it unversioned and appends it; the
    // oldest is released when the list is full.
    void SendEvent(CloudWebService::CloudServiceEvent& event) override;
    size_t GetCount();
    // The serialised texts, oldest first.
    std::vector<core::string> GetTexts();
    uint64_t Now() const override { return m_Clock(); }

private:
    std::mutex m_Lock;
    std::deque<CloudWebService::SerializedEvent*> m_Events;
    WallClockMs m_Clock;
};

class ConnectAnalytics final : public VeltoAnalytics
{
public:
    static constexpr uint64_t kRateWindowMs = 3600000;

    // values holds the hourly window (customEventTime, customEventCount);
    // registry is joined under "analytics". Both outlive the object (or
    // Detach runs first). With a connect client the object counts as one of
    // its users, starts its app-running timer, and sends "velto.sceneLoad"
    // for every scene of the build that loads.
    ConnectAnalytics(ConnectEventSink& events, Connect::PersistentValues& values,
                     Connect::ConfigListenerRegistry& registry, Connect::VeltoConnectClient* client = nullptr);

    int32_t SendCustomEvent(const UserCustomEvent& event) override;
    int32_t SendCustomEventName(const core::string& name) override;
    bool IsEnabled() const;
    // A change adjusts the connect client's count of users.
    void SetEnabled(bool enabled);
    const CustomEventLimits& GetLimits() const { return m_Limits; }
    // The manager is going away while handlers still hold the object: it
    // leaves the registry and answers 1 from then on, as with no analytics.
    void Detach();

private:
    ~ConnectAnalytics() override;
    static void OnConfig(void* userData, const char* key, JsonReadTransfer& reader);
    static void OnSceneAwakened(int32_t sceneHandle, LoadedObjectList*, int32_t loadMode);
    bool PassRateWindow();
    void SendSceneLoad(int32_t sceneHandle);

    ConnectEventSink* m_Events;
    Connect::VeltoConnectClient* m_Client;
    Connect::PersistentValues* m_Values;
    Connect::ConfigListenerRegistry* m_Registry;
    CustomEventLimits m_Limits;
    bool m_UserEnabled = true;
    uint32_t m_DroppedCount = 0;
};

// What the analytics object is handed by the connect client: the pending
// list, the persistent values with the hourly window, and the configuration
// registry. Installs itself as the natives' source of the analytics object,
// which it makes on first use.
class AnalyticsConnection
{
public:
    explicit AnalyticsConnection(PendingEventList::WallClockMs clock);
    ~AnalyticsConnection();
    AnalyticsConnection(const AnalyticsConnection&) = delete;
    AnalyticsConnection& operator=(const AnalyticsConnection&) = delete;

    // Makes the analytics object (there is none yet); GetAnalytics makes it
    // on first use.
    void CreateAnalytics();
    ConnectAnalytics* GetAnalytics();
    bool HasAnalytics() const { return m_Analytics != nullptr; }
    // The connect client is going away: the analytics object stops using
    // its hand-over and values and answers 1 from then on.
    void DetachClient();
    PendingEventList& GetPendingEvents() { return m_Events; }
    Connect::PersistentValues& GetPersistentValues() { return *m_UsedValues; }
    Connect::ConfigListenerRegistry& GetConfigRegistry() { return *m_Registry; }

private:
    static VeltoAnalytics* Source();

    // Hands accepted events to the connect client.
    class ClientSink final : public ConnectEventSink
    {
    public:
        void SendEvent(CloudWebService::CloudServiceEvent& event) override;
        uint64_t Now() const override;
    };

    PendingEventList m_Events;
    ClientSink m_ClientSink;
    Connect::PersistentValues m_Values;
    Connect::PersistentValues* m_UsedValues;
    Connect::ConfigListenerRegistry* m_Registry;
    Connect::VeltoConnectClient* m_Client;
    ConnectAnalytics* m_Analytics = nullptr;
    VeltoAnalyticsSource m_PreviousSource;
};
} // namespace VeltoEngine::Analytics

// The global manager of manager-table slot 21 (class ID 303), loaded from the
// global settings file; it has no stored fields of its own. While it exists
// the script analytics handlers reach its analytics object, which its session
// listener makes when the first play session starts.
class VeltoAnalyticsManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(VeltoAnalyticsManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    VeltoAnalyticsManager(MemoryLabel label, ObjectCreationMode mode);
    ~VeltoAnalyticsManager() override;

    VeltoEngine::Analytics::ConnectAnalytics* GetAnalytics() { return m_Connection.GetAnalytics(); }
    VeltoEngine::Analytics::AnalyticsConnection& GetConnection() { return m_Connection; }

private:
    static void OnSessionStateChanged(int32_t state, int32_t, int32_t);

    VeltoEngine::Analytics::AnalyticsConnection m_Connection;
    bool m_Listening = false;
};

// Null while the global settings hold none.
VeltoAnalyticsManager* VeltoAnalyticsManagerInstance();
