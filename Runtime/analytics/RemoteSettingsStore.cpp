/*
 * Keeps the latest remote settings in a map that each configuration replaces as a whole. Once
 * Listen has joined the registry, a configuration reaches OnConfig through a plain callback;
 * OnConfig refills the map under the lock and then posts a notification to the background worker.
 * The notification calls the installed notifier or, without one, the script method. Find and
 * GetCount read under the same lock and hand out copies.
 */
#include "Runtime/analytics/RemoteSettingsStore.h"

#include "Runtime/core/Utilities/JsonLibrary.h"

#include <atomic>
#include <cstring>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/serialize/JsonReadTransfer.h"

namespace VeltoEngine::Connect
{
namespace
{
// One slot for the whole process, shared by all stores. The release store pairs with the acquire
// load, so whatever was written before the notifier was installed is visible when it runs.
std::atomic<RemoteSettingsStore::UpdateNotifier> s_RemoteSettingsNotifier{nullptr};

void RemoteSettingsCallOnUpdate()
{
    // Looked up on each use: the scripts may be reloaded between updates.
    ScriptCall call;
    call.InitStaticByNames("VeltoEngine.dll", "VeltoEngine", "RemoteSettings", "CallOnUpdate");
    if (call.GetMethod() != nullptr)
        call.Run();
}

void RemoteSettingsNotifyOnMainThread(void*)
{
    RemoteSettingsStore::UpdateNotifier notifier = s_RemoteSettingsNotifier.load(std::memory_order_acquire);
    if (notifier != nullptr)
        notifier();
    else
        RemoteSettingsCallOnUpdate();
}

void RemoteSettingsOnConfig(void* userData, const char* key, JsonReadTransfer& reader)
{
    static_cast<RemoteSettingsStore*>(userData)->OnConfig(key, reader);
}
} // namespace

RemoteSettingsStore::~RemoteSettingsStore()
{
    // The registry was given a raw this pointer; without leaving, a later configuration would call
    // into a destroyed store.
    Unlisten(m_Registry);
}

void RemoteSettingsStore::Listen(ConfigListenerRegistry* registry)
{
    if (registry == nullptr || m_Listening)
        return;
    m_Listening = registry->Join(core::string("prefs"), RemoteSettingsOnConfig, this);
    // Remembered only after a successful join, so a refused one can be tried again and Unlisten
    // acts on no other registry.
    m_Registry = m_Listening ? registry : nullptr;
}

void RemoteSettingsStore::Unlisten(ConfigListenerRegistry* registry)
{
    if (registry == nullptr || !m_Listening || registry != m_Registry)
        return;
    registry->Leave(core::string("prefs"), RemoteSettingsOnConfig, this);
    m_Listening = false;
    m_Registry = nullptr;
}

void RemoteSettingsStore::OnConfig(const char* key, JsonReadTransfer& reader)
{
    if (key == nullptr || std::strcmp(key, "prefs") != 0)
        return;
    JsonValue* prefs = reader.GetMemberNode("prefs");
    if (prefs == nullptr || !prefs->IsObject())
        return;
    {
        // The lock covers the refill alone and is released before the post. The clear comes after
        // the checks above, so a missing or non-object "prefs" leaves the former values in place.
        RecursiveLockScope scope(m_Lock);
        m_Values.clear();
        for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
        {
            const JsonValue& node = member->value;
            RemoteSettingValue value;
            // A member is stored under the first kind that matches. Null, arrays and nested
            // objects match none and are skipped, so {"a":1,"b":null} leaves a count of 1.
            if (node.IsInt())
            {
                value.kind = RemoteSettingValue::kInt;
                value.intValue = node.GetInt();
            }
            else if (node.IsDouble())
            {
                value.kind = RemoteSettingValue::kDouble;
                value.doubleValue = node.GetDouble();
            }
            else if (node.IsBool())
            {
                value.kind = RemoteSettingValue::kBool;
                value.boolValue = node.GetBool();
            }
            else if (node.IsString())
            {
                value.kind = RemoteSettingValue::kString;
                value.text.Append(node.GetString(), node.GetStringLength());
            }
            else
                continue;
            core::string name(kMemCloudService);
            name.Append(member->name.GetString(), member->name.GetStringLength());
            // The first of a repeated key stays.
            m_Values.emplace(name, value);
        }
    }
    // Posted even when the refill left the map empty. Without a worker instance the new values
    // stand but nobody is told.
    if (BackgroundWorker* worker = BackgroundWorkerInstance())
        worker->Post(RemoteSettingsNotifyOnMainThread, nullptr);
}

bool RemoteSettingsStore::Find(const core::string& key, RemoteSettingValue& value)
{
    RecursiveLockScope scope(m_Lock);
    auto found = m_Values.find(key);
    if (found == m_Values.end())
        return false;
    value = found->second;
    return true;
}

size_t RemoteSettingsStore::GetCount()
{
    RecursiveLockScope scope(m_Lock);
    return m_Values.size();
}

void RemoteSettingsStore::SetUpdateNotifier(UpdateNotifier notifier)
{
    s_RemoteSettingsNotifier.store(notifier, std::memory_order_release);
}
} // namespace VeltoEngine::Connect
