/*
 * Keeps the simulated store in one process-wide state object that the static methods share. Writes
 * through SetString are silent; the Simulate methods stand for outside events and raise the
 * notifications, whose handlers run before the call returns.
 */
#include "Platform/plugins/CloudKeyValueStore.h"

#include <utility>

namespace plugins
{
namespace
{
struct CloudStoreState
{
    // A vector rather than a map, so AllKeys can give first-stored order; lookups scan it from the
    // front.
    std::vector<std::pair<std::string, std::string>> values;
    CloudNotification<std::vector<std::string>> keysChanged;
    CloudNotification<> accountChanged;
    CloudNotification<std::vector<std::string>> documentsUpdated;
    int synchronizeCount = 0;
};

CloudStoreState& CloudStore()
{
    // Built on first use, so handlers can be added during static initialisation of other files.
    static CloudStoreState s_State;
    return s_State;
}
} // namespace

bool CloudKeyValueStore::Synchronize()
{
    ++CloudStore().synchronizeCount;
    return false;
}

std::string CloudKeyValueStore::GetString(const std::string& key)
{
    for (const auto& entry : CloudStore().values)
        if (entry.first == key)
            return entry.second;
    return "";
}

void CloudKeyValueStore::SetString(const std::string& key, const std::string& value)
{
    for (auto& entry : CloudStore().values)
    {
        if (entry.first == key)
        {
            // Overwrites in place, which keeps the key unique and its position unchanged.
            entry.second = value;
            return;
        }
    }
    CloudStore().values.emplace_back(key, value);
}

std::vector<std::string> CloudKeyValueStore::AllKeys()
{
    std::vector<std::string> keys;
    for (const auto& entry : CloudStore().values)
        keys.push_back(entry.first);
    return keys;
}

CloudNotification<std::vector<std::string>>& CloudKeyValueStore::KeysChanged()
{
    return CloudStore().keysChanged;
}

CloudNotification<>& CloudKeyValueStore::AccountChanged()
{
    return CloudStore().accountChanged;
}

CloudNotification<std::vector<std::string>>& CloudKeyValueStore::DocumentsUpdated()
{
    return CloudStore().documentsUpdated;
}

// Writes the whole batch before raising, so a handler that reads any listed key sees its new
// value. A key given twice keeps its last value but is named twice.
void CloudKeyValueStore::SimulateRemoteChange(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::vector<std::string> keys;
    for (const auto& entry : values)
    {
        SetString(entry.first, entry.second);
        keys.push_back(entry.first);
    }
    CloudStore().keysChanged.Raise(keys);
}

void CloudKeyValueStore::SimulateAccountChange()
{
    CloudStore().accountChanged.Raise();
}

void CloudKeyValueStore::SimulateDocumentsUpdate(const std::vector<std::string>& documents)
{
    CloudStore().documentsUpdated.Raise(documents);
}

int CloudKeyValueStore::SynchronizeCount()
{
    return CloudStore().synchronizeCount;
}

void CloudKeyValueStore::Reset()
{
    // Clears field by field because replacing the whole state would also drop the handlers.
    CloudStore().values.clear();
    CloudStore().synchronizeCount = 0;
}
} // namespace plugins
