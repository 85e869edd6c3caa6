#include "Runtime/analytics/ConnectConfig.h"

#include "Runtime/core/Utilities/JsonLibrary.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

namespace VeltoEngine::Connect
{
namespace
{
constexpr size_t kMaxListEntries = 20;

// The non-zero entries among the first 20 replace the list; none leaves it.
void ReadSecondsList(JsonReadTransfer& reader, const char* name, std::vector<int32_t>& list)
{
    std::vector<int32_t> read;
    reader.Transfer(read, name);
    std::vector<int32_t> kept;
    for (size_t i = 0; i < read.size() && i < kMaxListEntries; ++i)
        if (read[i] != 0)
            kept.push_back(read[i]);
    if (!kept.empty())
        list = kept;
}

void ReadGrouping(JsonReadTransfer& reader, GroupingConfig& grouping)
{
    JsonReadTransfer::NestedScope scope;
    if (reader.BeginNestedField("grouping", kMetaFlagNone, nullptr, scope) == nullptr)
        return;
    reader.Transfer(grouping.maxNumInQueue, "max_num_in_queue");
    reader.Transfer(grouping.maxNumInGroup, "max_num_in_group");
    reader.Transfer(grouping.minWaitNumInGroup, "min_wait_num_in_group");
    reader.Transfer(grouping.maxTimeout, "max_timeout_in_sec");
    reader.Transfer(grouping.archivedSessionExpiry, "archived_session_expiry_time_in_sec");
    reader.Transfer(grouping.maxContinuousRequest, "max_continuous_request");
    reader.Transfer(grouping.maxContinuousRequestTimeout, "max_continuous_request_timeout_in_sec");
    reader.EndNestedField(scope);
}

void ReadSession(JsonReadTransfer& reader, SessionConfig& session)
{
    JsonReadTransfer::NestedScope scope;
    if (reader.BeginNestedField("session", kMetaFlagNone, nullptr, scope) == nullptr)
        return;
    int32_t resumeTimeout = 0;
    reader.Transfer(resumeTimeout, "resume_timeout_in_sec");
    if (resumeTimeout != 0)
        session.resumeTimeout = resumeTimeout;
    ReadSecondsList(reader, "dispatch_retry_in_sec", session.dispatchRetry);
    ReadGrouping(reader, session.grouping);
    reader.EndNestedField(scope);
}
} // namespace

ConfigValue::ConfigValue()
    : eventsEndPoint("https://events.analytics.invalid/v1/events", kMemCloudService)
    , newEventsEndPoint("https://events-v2.analytics.invalid/v1/events", kMemCloudService)
    , configEndPoint("https://config.analytics.invalid", kMemCloudService)
{
}

void ReadConnectConfig(JsonReadTransfer& reader, ConfigValue& value)
{
    JsonReadTransfer::NestedScope scope;
    if (reader.BeginNestedField("connect", kMetaFlagNone, nullptr, scope) == nullptr)
        return;
    if (reader.GetCurrent() == nullptr || !reader.GetCurrent()->IsObject())
    {
        reader.EndNestedField(scope);
        return;
    }
    reader.Transfer(value.enabled, "enabled");
    reader.Transfer(value.eventsEndPoint, "events_end_point");
    reader.Transfer(value.newEventsEndPoint, "events_new_end_point");
    reader.Transfer(value.protocolVersion, "protocol_version");
    ReadSecondsList(reader, "app_running_timeout_in_sec", value.appRunningTimeouts);
    ReadSession(reader, value.session);
    reader.EndNestedField(scope);
}

void ConfigListenerRegistry::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemCloudService);
}

bool ConfigListenerRegistry::Join(const core::string& key, Callback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<Entry>& list = m_Lists[key];
    if (list.size() >= kMaxCallbacks)
    {
        VELTO_LOG_ERROR("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    list.push_back(Entry{callback, userData});
    return true;
}

void ConfigListenerRegistry::Leave(const core::string& key, Callback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<Entry>& list = m_Lists[key];
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (it->callback == callback && it->userData == userData)
        {
            list.erase(it);
            return;
        }
    }
}

bool ConfigListenerRegistry::Dispatch(const core::string& text)
{
    if (text.size() > m_MaxConfigBytes)
        return false;
    JsonReadTransfer reader(text.c_str(), kTransferNoOptions, kMemCloudService, false);
    JsonValue* root = reader.GetCurrent();
    if (root == nullptr || !root->IsObject())
        return false;
    // The entries are copied out: a listener may join or leave while it runs.
    std::vector<std::pair<core::string, Entry>> calls;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const auto& [key, list] : m_Lists)
            if (reader.GetMemberNode(key.c_str()) != nullptr)
                for (const Entry& entry : list)
                    calls.emplace_back(key, entry);
    }
    for (const auto& [key, entry] : calls)
    {
        reader.SetCurrent(root);
        entry.callback(entry.userData, key.c_str(), reader);
    }
    return true;
}

void BasePersistentValues::Reset()
{
    configEtag.clear();
    appInfoHash = 0;
    appInstalled = false;
}

void BasePersistentValues::ReadJson(JsonReadTransfer& reader)
{
    reader.Transfer(configEtag, "config_etag");
    reader.Transfer(appInfoHash, "app_info_hash");
    reader.Transfer(appInstalled, "app_installed");
    reader.Transfer(engineVersion, "engine_ver");
    reader.Transfer(appVersion, "app_ver");
}

void BasePersistentValues::WriteJson(JsonWriteTransfer& writer)
{
    writer.Transfer(configEtag, "config_etag");
    writer.Transfer(appInfoHash, "app_info_hash");
    writer.Transfer(appInstalled, "app_installed");
    writer.Transfer(engineVersion, "engine_ver");
    writer.Transfer(appVersion, "app_ver");
}

void PersistentValues::Reset()
{
    BasePersistentValues::Reset();
    customEventTime = 0;
    customEventCount = 0;
}

void PersistentValues::ReadJson(JsonReadTransfer& reader)
{
    BasePersistentValues::ReadJson(reader);
    reader.Transfer(customEventTime, "custom_event_time");
    reader.Transfer(customEventCount, "custom_event_count");
}

void PersistentValues::WriteJson(JsonWriteTransfer& writer)
{
    BasePersistentValues::WriteJson(writer);
    writer.Transfer(customEventTime, "custom_event_time");
    writer.Transfer(customEventCount, "custom_event_count");
}

core::string PersistentValues::ToJsonText()
{
    JsonWriteTransfer writer(kTransferNoOptions);
    WriteJson(writer);
    core::string text(kMemCloudService);
    writer.OutputToString(text, 0);
    return text;
}

void PersistentValues::FromJsonText(const core::string& text)
{
    JsonReadTransfer reader(text.c_str(), kTransferNoOptions, kMemCloudService, false);
    JsonValue* root = reader.GetCurrent();
    if (root == nullptr || !root->IsObject())
        return;
    ReadJson(reader);
}
} // namespace VeltoEngine::Connect
