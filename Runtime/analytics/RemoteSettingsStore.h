#pragma once
// The remote settings: the named values of the configuration's "prefs"
// object. Each configuration that carries a "prefs" object refills the store
// and then tells the scripts once, on the main thread
// (VeltoEngine.RemoteSettings.CallOnUpdate, found by name when it runs).
//
// Threading: refilled on the transport's worker under the store's lock;
// lookups from any thread take the same lock. The notification is posted to
// the main thread's background completions.
#include <cstdint>
#include <map>

#include "Runtime/analytics/ConnectConfig.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Threads/RecursiveLock.h"

namespace VeltoEngine::Connect
{
struct RemoteSettingValue
{
    enum Kind : int32_t
    {
        kInt = 0,
        kDouble = 1,
        kBool = 2,
        kString = 3,
    };

    int32_t kind = kInt;
    union
    {
        int32_t intValue;
        double doubleValue;
        bool boolValue;
    };
    core::string text;

    RemoteSettingValue()
        : doubleValue(0)
    {
    }
};

class RemoteSettingsStore
{
public:
    // Runs on the main thread after each refill; null restores the script call.
    using UpdateNotifier = void (*)();

    RemoteSettingsStore() = default;
    ~RemoteSettingsStore();
    RemoteSettingsStore(const RemoteSettingsStore&) = delete;
    RemoteSettingsStore& operator=(const RemoteSettingsStore&) = delete;

    // Joins (or leaves) the registry under "prefs"; once each.
    void Listen(ConfigListenerRegistry* registry);
    void Unlisten(ConfigListenerRegistry* registry);
    // The registry's callback: refills the store from the "prefs" member.
    void OnConfig(const char* key, JsonReadTransfer& reader);

    // False when the key is absent.
    bool Find(const core::string& key, RemoteSettingValue& value);
    size_t GetCount();

    static void SetUpdateNotifier(UpdateNotifier notifier);

private:
    struct KeyLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return core::string::LessThan(a, b); }
    };

    std::map<core::string, RemoteSettingValue, KeyLess> m_Values;
    RecursiveLock m_Lock;
    bool m_Listening = false;
    ConfigListenerRegistry* m_Registry = nullptr;
};
} // namespace VeltoEngine::Connect
