/*
 * Applies the configured limits to custom analytics events, turns them into cloud events and
 * passes them to a sink. The sink is the connect client when there is one, otherwise a bounded
 * list in memory. AnalyticsConnection picks the sink, the persistent values and the configuration
 * registry, and publishes a source function that makes the analytics object on demand. That object
 * can outlive the connection through outside references, so it must be detached before the
 * connection's members go away. The manager at the end owns the connection and makes the object
 * when a play session starts.
 */
#include "Runtime/analytics/VeltoAnalyticsManager.h"

#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/services/BuildSettings.h"

namespace VeltoEngine::Analytics
{
namespace
{
// The local starts as the current value, so a Transfer that leaves it alone stores the same number
// back. Each limit is stored separately with relaxed order, so another thread may briefly see a
// mix of old and new limits.
template <typename T>
void ReadAtomic(JsonReadTransfer& reader, const char* name, std::atomic<T>& value)
{
    T read = value.load(std::memory_order_relaxed);
    reader.Transfer(read, name);
    value.store(read, std::memory_order_relaxed);
}

// On true the caller must close the scope with EndNestedField. On false nothing is left open: a
// field that exists but is no object, such as \"analytics\": 5, is closed again here.
bool BeginObject(JsonReadTransfer& reader, const char* name, JsonReadTransfer::NestedScope& scope)
{
    if (reader.BeginNestedField(name, kMetaFlagNone, nullptr, scope) == nullptr)
        return false;
    if (reader.GetCurrent() == nullptr || !reader.GetCurrent()->IsObject())
    {
        reader.EndNestedField(scope);
        return false;
    }
    return true;
}

// The tag decides which union member may be read. The value is const, so each case hands Transfer
// a copy of its own.
void WriteCustomValue(JsonWriteTransfer& transfer, const char* key, const UserCustomEventValue& value)
{
    switch (value.tag)
    {
    case UserCustomEventValue::kInt32:
    {
        int32_t number = value.int32Value;
        transfer.Transfer(number, key);
        break;
    }
    case UserCustomEventValue::kUInt32:
    {
        uint32_t number = value.uint32Value;
        transfer.Transfer(number, key);
        break;
    }
    case UserCustomEventValue::kInt64:
    {
        // Both 64-bit script kinds arrive here with their bits kept.
        uint64_t number = static_cast<uint64_t>(value.int64Value);
        // The cast turns a negative number into its unsigned counterpart: -1 becomes
        // 18446744073709551615.
        transfer.Transfer(number, key);
        break;
    }
    case UserCustomEventValue::kDouble:
    {
        double number = value.doubleValue;
        transfer.Transfer(number, key);
        break;
    }
    case UserCustomEventValue::kBool:
    {
        bool flag = value.boolValue;
        transfer.Transfer(flag, key);
        break;
    }
    case UserCustomEventValue::kString:
    {
        core::string text(value.text);
        transfer.Transfer(text, key);
        break;
    }
    }
}

// Set by the newest connection and cleared by its destructor, so the plain source function can
// find it.
AnalyticsConnection* s_Connection = nullptr;
// The analytics object whose scene-load handler is registered (one at most:
// the engine's list calls plain functions).
ConnectAnalytics* s_SceneLoadAnalytics = nullptr;
} // namespace

// A missing section leaves its limits as they were. Each scope that was opened is closed before
// the one around it, and \"enabled\" is applied even when there is no \"events\" section.
void ReadAnalyticsConfig(JsonReadTransfer& reader, CustomEventLimits& limits)
{
    JsonReadTransfer::NestedScope analytics;
    if (!BeginObject(reader, "analytics", analytics))
        return;
    ReadAtomic(reader, "enabled", limits.enabled);
    JsonReadTransfer::NestedScope events;
    if (BeginObject(reader, "events", events))
    {
        JsonReadTransfer::NestedScope custom;
        if (BeginObject(reader, "custom_event", custom))
        {
            ReadAtomic(reader, "max_name_size", limits.maxNameSize);
            ReadAtomic(reader, "max_event_per_hour", limits.maxEventPerHour);
            ReadAtomic(reader, "max_num_of_items", limits.maxNumOfItems);
            ReadAtomic(reader, "max_total_items_size", limits.maxTotalItemsSize);
            reader.EndNestedField(custom);
        }
        reader.EndNestedField(events);
    }
    reader.EndNestedField(analytics);
}

// ---- CustomCloudEvent ----

CustomCloudEvent::CustomCloudEvent(const UserCustomEvent& event)
    : CloudServiceEvent("custom", 0)
    , m_Event(event)
{
}

void CustomCloudEvent::WriteFields(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::WriteFields(transfer);
    core::string name(m_Event.GetName());
    transfer.Transfer(name, "name");
    // An event without parameters gets no \"custom_params\" field at all, rather than an empty
    // object.
    if (m_Event.GetParameterOrder().empty())
        return;
    JsonValueStorage local;
    // Between BeginField and EndField the parameters are written into the nested value, and
    // EndField needs the returned parent to attach it. Keys follow the order of adding, not the
    // map's sorted order.
    JsonValue* parent = transfer.BeginField(kMetaFlagNone, local);
    for (const core::string& key : m_Event.GetParameterOrder())
        if (const UserCustomEventValue* value = m_Event.FindParameter(key))
            WriteCustomValue(transfer, key.c_str(), *value);
    transfer.EndField(parent, "custom_params", local);
}

// ---- PendingEventList ----

PendingEventList::PendingEventList(WallClockMs clock)
    : m_Clock(clock)
{
}

// No lock is taken, so no other thread may still be using the list.
PendingEventList::~PendingEventList()
{
    for (CloudWebService::SerializedEvent* event : m_Events)
        event->Release();
}

void PendingEventList::SendEvent(CloudWebService::CloudServiceEvent& event)
{
    // The time has to be set before ToJson, because the record keeps only the finished text.
    // Serializing happens outside the lock, so with several senders the queue order may differ
    // slightly from the timestamps.
    event.SetTimestamp(m_Clock());
    core::string text(kMemCloudService);
    event.ToJson(text, 0, "analytics");
    CloudWebService::SerializedEvent* record = CloudWebService::SerializedEvent::Create(
        text.c_str(), text.size(), static_cast<uint32_t>(event.GetPriority()), 0, nullptr);
    if (record == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    // A full list gives up its oldest record for the new one, so the count never passes
    // kMaxPendingEvents.
    if (m_Events.size() >= kMaxPendingEvents)
    {
        m_Events.front()->Release();
        m_Events.pop_front();
    }
    m_Events.push_back(record);
}

size_t PendingEventList::GetCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Events.size();
}

// The texts are copied under the lock, so the result stays usable while other threads add or drop
// records.
std::vector<core::string> PendingEventList::GetTexts()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<core::string> texts;
    for (const CloudWebService::SerializedEvent* event : m_Events)
        texts.push_back(event->text);
    return texts;
}

// ---- ConnectAnalytics ----

ConnectAnalytics::ConnectAnalytics(ConnectEventSink& events, Connect::PersistentValues& values,
                                   Connect::ConfigListenerRegistry& registry, Connect::VeltoConnectClient* client)
    : m_Events(&events)
    , m_Client(client)
    , m_Values(&values)
    , m_Registry(&registry)
{
    m_Registry->AddRef();
    // The registry now holds a raw pointer to this object, which is why Detach must leave it
    // before the object is freed.
    m_Registry->Join("analytics", &ConnectAnalytics::OnConfig, this);
    if (m_Client != nullptr)
    {
        // A new object is one more user that wants events sent.
        m_Client->SetAnalyticsEnabled(true);
        m_Client->SetAnalyticsStarted(true);
        // The first object with a client keeps the handler. A later one sends no scene loads, so a
        // scene is not reported twice.
        if (s_SceneLoadAnalytics == nullptr)
        {
            s_SceneLoadAnalytics = this;
            GetEngineCallbacks().SceneObjectsAwakened.Register(&ConnectAnalytics::OnSceneAwakened);
        }
    }
}

void ConnectAnalytics::SetEnabled(bool enabled)
{
    // Repeating the current value does not reach the client, so it hears of real changes only.
    if (enabled == m_UserEnabled)
        return;
    m_UserEnabled = enabled;
    if (m_Client != nullptr)
        m_Client->SetAnalyticsEnabled(enabled);
}

void ConnectAnalytics::OnSceneAwakened(int32_t sceneHandle, LoadedObjectList*, int32_t)
{
    if (s_SceneLoadAnalytics != nullptr)
        s_SceneLoadAnalytics->SendSceneLoad(sceneHandle);
}

void ConnectAnalytics::SendSceneLoad(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
    VeltoScene* scene = scenes != nullptr ? scenes->FindSceneByHandle(sceneHandle) : nullptr;
    // Scenes with a negative build index or no name are not reported, nor is anything sent while
    // analytics is off.
    if (scene == nullptr || m_Events == nullptr || !IsEnabled() || scene->GetBuildIndex() < 0 ||
        scene->GetName().empty())
        return;
    const BuildSettings* build = BuildSettingsInstance();
    UserCustomEvent event("velto.sceneLoad");
    event.AddString("level_name", scene->GetName());
    event.AddInt32("level_num", scene->GetBuildIndex());
    event.AddUInt32("total_levels", build != nullptr ? static_cast<uint32_t>(build->m_Scenes.size()) : 0u);
    CustomCloudEvent cloudEvent(event);
    // Not limited: the engine's own event.
    m_Events->SendEvent(cloudEvent);
}

ConnectAnalytics::~ConnectAnalytics()
{
    Detach();
}

void ConnectAnalytics::Detach()
{
    // m_Registry doubles as the mark of an attached object. The destructor calls Detach again
    // after the connection has done so, and that second call must do nothing.
    if (m_Registry == nullptr)
        return;
    if (s_SceneLoadAnalytics == this)
    {
        GetEngineCallbacks().SceneObjectsAwakened.Unregister(&ConnectAnalytics::OnSceneAwakened);
        s_SceneLoadAnalytics = nullptr;
    }
    // Leaving comes before the release, which may free the registry.
    m_Registry->Leave("analytics", &ConnectAnalytics::OnConfig, this);
    m_Registry->Release();
    m_Registry = nullptr;
    // With the sink gone, later sends from remaining holders answer kCustomEventNotInitialized
    // instead of reaching into a destroyed manager.
    m_Events = nullptr;
    m_Values = nullptr;
    m_Client = nullptr;
}

// userData is the object given to Join. Only its atomic limits are written.
void ConnectAnalytics::OnConfig(void* userData, const char* /*key*/, JsonReadTransfer& reader)
{
    ReadAnalyticsConfig(reader, static_cast<ConnectAnalytics*>(userData)->m_Limits);
}

bool ConnectAnalytics::IsEnabled() const
{
    return m_Limits.enabled.load(std::memory_order_relaxed) && m_UserEnabled;
}

// Counts events in a fixed window that opens with the first event after the old one has run out.
// With a limit of 2, events one and two pass, the third sends the \"reached\" notice and is
// dropped, and the fourth is dropped silently. The first event of the next window sends
// \"resumed\" with dropped_events 2, then counts as number one. The caller must have checked that
// the object is still attached.
bool ConnectAnalytics::PassRateWindow()
{
    const uint32_t limit = m_Limits.maxEventPerHour.load(std::memory_order_relaxed);
    const uint64_t now = m_Events->Now();
    // Unsigned: a clock that went backwards wraps and opens a new window.
    uint64_t elapsed = now - m_Values->customEventTime;
    // With a stored time of 10 and a clock at 5, elapsed wraps to 18446744073709551611, far past
    // the window.
    if (elapsed >= kRateWindowMs)
    {
        // No timer ends a window, so this notice waits for the next event that gets this far. It
        // goes straight to the sink and uses up none of the new allowance.
        if (m_DroppedCount != 0)
        {
            UserCustomEvent resumed("velto.customLimitResumed");
            resumed.AddUInt32("dropped_events", m_DroppedCount);
            CustomCloudEvent cloudEvent(resumed);
            m_Events->SendEvent(cloudEvent);
            m_DroppedCount = 0;
        }
        // The opening event is counted like any other, so a limit of 0
        // refuses it too instead of letting one event through per hour.
        m_Values->customEventTime = now;
        m_Values->customEventCount = 0;
        elapsed = 0;
    }
    // The sum is widened to 64 bits so that a count at the 32-bit maximum can't wrap to 0 and
    // pass.
    if (static_cast<uint64_t>(m_Values->customEventCount) + 1 <= limit)
    {
        ++m_Values->customEventCount;
        return true;
    }
    // Only the first refusal in a window is announced; later ones just raise the count.
    if (m_DroppedCount == 0)
    {
        UserCustomEvent reached("velto.customLimitReached");
        reached.AddUInt32("limit", limit);
        reached.AddInt64("limit_reached_in_msec", static_cast<int64_t>(elapsed));
        // elapsed is below kRateWindowMs here, or was just reset to 0, so the subtraction can't
        // wrap.
        reached.AddInt64("time_remaining_in_msec", static_cast<int64_t>(kRateWindowMs - elapsed));
        CustomCloudEvent cloudEvent(reached);
        m_Events->SendEvent(cloudEvent);
    }
    ++m_DroppedCount;
    return false;
}

// The rate check comes last because it changes the counters: an event refused for its size must
// not use up the hourly allowance. Limits are inclusive, so a name of exactly maxNameSize passes.
// The byte size covers the parameters only, not the event's name.
int32_t ConnectAnalytics::SendCustomEvent(const UserCustomEvent& event)
{
    if (m_Events == nullptr)
        return kCustomEventNotInitialized;
    if (!IsEnabled())
        return kCustomEventAnalyticsDisabled;
    if (event.GetName().size() > m_Limits.maxNameSize.load(std::memory_order_relaxed))
        return kCustomEventSizeLimitReached;
    if (event.GetParameterCount() > m_Limits.maxNumOfItems.load(std::memory_order_relaxed))
        return kCustomEventTooManyItems;
    if (event.GetByteSize() > m_Limits.maxTotalItemsSize.load(std::memory_order_relaxed))
        return kCustomEventSizeLimitReached;
    if (!PassRateWindow())
        return kCustomEventTooManyRequests;
    CustomCloudEvent cloudEvent(event);
    m_Events->SendEvent(cloudEvent);
    return kCustomEventOk;
}

int32_t ConnectAnalytics::SendCustomEventName(const core::string& name)
{
    if (m_Events == nullptr)
        return kCustomEventNotInitialized;
    // SendCustomEvent repeats both checks; having them here saves building an event that would be
    // refused anyway.
    if (!IsEnabled())
        return kCustomEventAnalyticsDisabled;
    UserCustomEvent event(name);
    return SendCustomEvent(event);
}

// ---- AnalyticsConnection ----

AnalyticsConnection::AnalyticsConnection(PendingEventList::WallClockMs clock)
    : m_Events(clock)
    , m_UsedValues(&m_Values)
    , m_Client(Connect::VeltoConnectClientInstance())
    , m_PreviousSource(GetVeltoAnalyticsSource())
{
    // With a connect client the configuration, the persistent values (with
    // the hourly window) and the hand-over are the client's.
    if (m_Client != nullptr)
    {
        m_Registry = &m_Client->GetConfigRegistry();
        // The connection holds a reference in both branches, shared or newly made, so the
        // destructor can release it without asking which it was.
        m_Registry->AddRef();
        m_UsedValues = &m_Client->GetPersistentValues();
    }
    else
        m_Registry = VELTO_NEW(Connect::ConfigListenerRegistry, kMemCloudService);
    // Published only once the registry and values are chosen, because a call through the source
    // may create the object at once and uses both.
    s_Connection = this;
    SetVeltoAnalyticsSource(&AnalyticsConnection::Source);
}

AnalyticsConnection::~AnalyticsConnection()
{
    // The source is withdrawn first, so no request can create or fetch an object during the
    // teardown.
    SetVeltoAnalyticsSource(m_PreviousSource);
    if (s_Connection == this)
        s_Connection = nullptr;
    // Handlers may still hold the object: it stops using this manager's
    // lists now, and the last holder frees it.
    if (m_Analytics != nullptr)
    {
        m_Analytics->Detach();
        m_Analytics->Release();
    }
    m_Registry->Release();
}

// m_Analytics must still be null, or the earlier reference would be lost. Both callers check this
// first.
void AnalyticsConnection::CreateAnalytics()
{
    ConnectEventSink& sink =
        m_Client != nullptr ? static_cast<ConnectEventSink&>(m_ClientSink) : static_cast<ConnectEventSink&>(m_Events);
    m_Analytics = VELTO_NEW(ConnectAnalytics, VeltoAnalytics::kLabel, sink, *m_UsedValues, *m_Registry, m_Client);
}

// The pointer is borrowed from the connection, which keeps its own reference until it is
// destroyed.
ConnectAnalytics* AnalyticsConnection::GetAnalytics()
{
    if (m_Analytics == nullptr)
        CreateAnalytics();
    return m_Analytics;
}

// An object that exists stays in place but detached, so it goes on being handed out and its sends
// are refused. If none exists yet, a later one uses the local list and values. The registry
// reference is kept until the destructor.
void AnalyticsConnection::DetachClient()
{
    if (m_Client == nullptr)
        return;
    if (m_Analytics != nullptr)
        m_Analytics->Detach();
    m_Client = nullptr;
    m_UsedValues = &m_Values;
}

void AnalyticsConnection::ClientSink::SendEvent(CloudWebService::CloudServiceEvent& event)
{
    // Looked up at each send: the client may be gone at shutdown.
    if (Connect::VeltoConnectClient* client = Connect::VeltoConnectClientInstance())
        client->SendEvent(event);
}

uint64_t AnalyticsConnection::ClientSink::Now() const
{
    return ReadConnectWallClockMs();
}

// Asking is enough to create the object, so a caller can get one before any session has started.
VeltoAnalytics* AnalyticsConnection::Source()
{
    return s_Connection != nullptr ? s_Connection->GetAnalytics() : nullptr;
}
} // namespace VeltoEngine::Analytics

VELTO_IMPLEMENT_OBJECT_CLASS(VeltoAnalyticsManager, "VeltoAnalyticsManager", "", 303, kClassFlagsNone)

VeltoAnalyticsManager::VeltoAnalyticsManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , m_Connection(&VeltoEngine::ReadConnectWallClockMs)
{
    GetEngineCallbacks().ConnectSessionStateChanged.Register(&VeltoAnalyticsManager::OnSessionStateChanged);
    m_Listening = true;
}

VeltoAnalyticsManager::~VeltoAnalyticsManager()
{
    if (m_Listening)
        GetEngineCallbacks().ConnectSessionStateChanged.Unregister(&VeltoAnalyticsManager::OnSessionStateChanged);
}

// The callback has no user pointer, so the manager is looked up, and may be null. Other states,
// such as a resume, are ignored, and HasAnalytics keeps a second session from creating a second
// object.
void VeltoAnalyticsManager::OnSessionStateChanged(int32_t state, int32_t, int32_t)
{
    // The first play session makes the analytics object (and starts it).
    VeltoAnalyticsManager* manager = VeltoAnalyticsManagerInstance();
    if (state == VeltoEngine::kConnectSessionStarted && manager != nullptr && !manager->m_Connection.HasAnalytics())
        manager->m_Connection.CreateAnalytics();
}

template <typename TransferFunction>
void VeltoAnalyticsManager::TransferFields(TransferFunction& transfer)
{
    // Nothing of the connection is serialized; only the base class's fields are.
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(VeltoAnalyticsManager)

VeltoAnalyticsManager* VeltoAnalyticsManagerInstance()
{
    // The cast is unchecked, so this slot may hold nothing but a VeltoAnalyticsManager. An empty
    // slot gives null.
    return static_cast<VeltoAnalyticsManager*>(GetManagerFromTable(kVeltoAnalyticsManagerSlot));
}
