#pragma once
// The connect client's remote configuration: one JSON object with a member
// per consumer ("connect", "analytics", "prefs"), routed by the listener
// registry to the code that joined under each key; the "connect" member's
// values with their defaults; and the client's persistent values (the few
// facts that must survive a restart).
//
// The configuration is outside data: a text longer than the registry's size
// bound (1 MiB unless set otherwise) is refused whole, and members of the
// wrong kind are converted or skipped by the JSON reader's rules.
//
// Threading: Dispatch runs on the transport's worker while Join and Leave run
// on the main thread; the registry's lock guards its lists. The reference
// count is atomic. The values records belong to one thread at a time.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

class JsonReadTransfer;
class JsonWriteTransfer;

namespace VeltoEngine::Connect
{
struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeout = 300;
    uint32_t archivedSessionExpiry = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeout = 60;
};

struct SessionConfig
{
    int32_t resumeTimeout = 1800;
    std::vector<int32_t> dispatchRetry{1, 2, 30, 60, 120, 300};
    GroupingConfig grouping;
};

// The "connect" member. The end points default to reserved ".invalid" hosts,
// so a build that was never given its service addresses reaches no one.
struct ConfigValue
{
    ConfigValue();

    bool enabled = true;
    core::string eventsEndPoint;
    core::string newEventsEndPoint;
    core::string configEndPoint;
    int32_t protocolVersion = -1; // -1: keep the client's protocol
    std::vector<int32_t> appRunningTimeouts{60, 120, 120, 300, 600, 900};
    SessionConfig session;
};

// Reads the "connect" member of the reader's current object; a missing key
// keeps the current value. A list takes the non-zero entries among the first
// 20 of its array, and stays as it was when there are none.
void ReadConnectConfig(JsonReadTransfer& reader, ConfigValue& value);

class ConfigListenerRegistry
{
public:
    static constexpr size_t kMaxCallbacks = 64;
    static constexpr size_t kDefaultMaxConfigBytes = 1 << 20;

    // reader's current value is the configuration's root object.
    using Callback = void (*)(void* userData, const char* key, JsonReadTransfer& reader);

    ConfigListenerRegistry() = default;
    ConfigListenerRegistry(const ConfigListenerRegistry&) = delete;
    ConfigListenerRegistry& operator=(const ConfigListenerRegistry&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the registry (made with VELTO_NEW, CloudService).
    void Release();

    // A 65th entry under one key is refused and logged.
    bool Join(const core::string& key, Callback callback, void* userData);
    void Leave(const core::string& key, Callback callback, void* userData);
    // Calls the entries of every key that is a member of the text's root
    // object, keys in byte-wise order; false (nothing called) for a text that
    // is not an object or is larger than the size bound.
    bool Dispatch(const core::string& text);

    void SetMaxConfigBytes(size_t bytes) { m_MaxConfigBytes = bytes; }
    size_t GetMaxConfigBytes() const { return m_MaxConfigBytes; }

private:
    struct Entry
    {
        Callback callback;
        void* userData;
    };
    struct KeyLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return core::string::LessThan(a, b); }
    };

    std::mutex m_Lock;
    std::map<core::string, std::vector<Entry>, KeyLess> m_Lists;
    std::atomic<int32_t> m_RefCount{1};
    size_t m_MaxConfigBytes = kDefaultMaxConfigBytes;
};

class BasePersistentValues
{
public:
    virtual ~BasePersistentValues() = default;
    virtual void Reset();
    virtual void ReadJson(JsonReadTransfer& reader);
    virtual void WriteJson(JsonWriteTransfer& writer);

    core::string configEtag;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
    core::string engineVersion;
    core::string appVersion;
};

class PersistentValues final : public BasePersistentValues
{
public:
    void Reset() override;
    void ReadJson(JsonReadTransfer& reader) override;
    void WriteJson(JsonWriteTransfer& writer) override;

    // The values as one compact JSON text, and back; a text that does not
    // parse changes nothing.
    core::string ToJsonText();
    void FromJsonText(const core::string& text);

    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;
};
} // namespace VeltoEngine::Connect
