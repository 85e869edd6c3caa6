#pragma once
// The platform's cloud key-value store, simulated. Off the device no cloud
// exists: values live in this process only, Synchronize answers false, and
// the three notifications fire only when a test (or a tool) says another
// device or account changed something. Handlers are plain functions, so the
// store holds nothing of the script world. Main thread only.
#include <algorithm>
#include <string>
#include <vector>

namespace plugins
{
// One notification of the store. Adding a handler twice keeps one; removing
// one not added does nothing. A handler may add or remove handlers: raising
// walks a copy.
template <typename... Args>
class CloudNotification
{
public:
    using Handler = void (*)(const Args&...);

    void Add(Handler handler)
    {
        if (handler != nullptr && std::find(m_Handlers.begin(), m_Handlers.end(), handler) == m_Handlers.end())
            m_Handlers.push_back(handler);
    }
    void Remove(Handler handler)
    {
        auto found = std::find(m_Handlers.begin(), m_Handlers.end(), handler);
        if (found != m_Handlers.end())
            m_Handlers.erase(found);
    }
    void Raise(const Args&... args) const
    {
        const std::vector<Handler> snapshot = m_Handlers;
        for (Handler handler : snapshot)
            handler(args...);
    }

private:
    std::vector<Handler> m_Handlers;
};

class CloudKeyValueStore
{
public:
    // Asks the platform to exchange the store with the cloud; false here.
    static bool Synchronize();
    // "" for a key that is not stored.
    static std::string GetString(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    // Every stored key, in the order first stored.
    static std::vector<std::string> AllKeys();

    // The three notifications: keys changed from outside (the list of keys),
    // the cloud account changed, the document store changed (the documents).
    static CloudNotification<std::vector<std::string>>& KeysChanged();
    static CloudNotification<>& AccountChanged();
    static CloudNotification<std::vector<std::string>>& DocumentsUpdated();

    // Another device stored these values: they are written, then the
    // key-changed notification names them.
    static void SimulateRemoteChange(const std::vector<std::pair<std::string, std::string>>& values);
    static void SimulateAccountChange();
    static void SimulateDocumentsUpdate(const std::vector<std::string>& documents);

    static int SynchronizeCount();
    // Empties the store and the count; handlers stay (static set-up adds them).
    static void Reset();
};
} // namespace plugins
