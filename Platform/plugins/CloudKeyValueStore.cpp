#include "Platform/plugins/CloudKeyValueStore.h"

#include <algorithm>
#include <utility>

namespace plugins
{
namespace
{
struct CloudStoreState
{
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<CloudKeyValueStore::KeysHandler> keysHandlers;
    std::vector<CloudKeyValueStore::AccountHandler> accountHandlers;
    std::vector<CloudKeyValueStore::DocumentsHandler> documentHandlers;
    int synchronizeCount = 0;
};

CloudStoreState& CloudStore()
{
    static CloudStoreState s_State;
    return s_State;
}

template <typename H>
void CloudStoreAdd(std::vector<H>& handlers, H handler)
{
    if (handler != nullptr && std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

template <typename H>
void CloudStoreRemove(std::vector<H>& handlers, H handler)
{
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found != handlers.end())
        handlers.erase(found);
}

// A handler may add or remove handlers: each notification walks a copy.
template <typename H, typename... A>
void CloudStoreNotify(const std::vector<H>& handlers, const A&... args)
{
    const std::vector<H> snapshot = handlers;
    for (H handler : snapshot)
        handler(args...);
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

void CloudKeyValueStore::AddKeysChanged(KeysHandler handler)
{
    CloudStoreAdd(CloudStore().keysHandlers, handler);
}
void CloudKeyValueStore::RemoveKeysChanged(KeysHandler handler)
{
    CloudStoreRemove(CloudStore().keysHandlers, handler);
}
void CloudKeyValueStore::AddAccountChanged(AccountHandler handler)
{
    CloudStoreAdd(CloudStore().accountHandlers, handler);
}
void CloudKeyValueStore::RemoveAccountChanged(AccountHandler handler)
{
    CloudStoreRemove(CloudStore().accountHandlers, handler);
}
void CloudKeyValueStore::AddDocumentsUpdated(DocumentsHandler handler)
{
    CloudStoreAdd(CloudStore().documentHandlers, handler);
}
void CloudKeyValueStore::RemoveDocumentsUpdated(DocumentsHandler handler)
{
    CloudStoreRemove(CloudStore().documentHandlers, handler);
}

void CloudKeyValueStore::SimulateRemoteChange(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::vector<std::string> keys;
    for (const auto& entry : values)
    {
        SetString(entry.first, entry.second);
        keys.push_back(entry.first);
    }
    CloudStoreNotify(CloudStore().keysHandlers, keys);
}

void CloudKeyValueStore::SimulateAccountChange()
{
    CloudStoreNotify(CloudStore().accountHandlers);
}

void CloudKeyValueStore::SimulateDocumentsUpdate(const std::vector<std::string>& documents)
{
    CloudStoreNotify(CloudStore().documentHandlers, documents);
}

int CloudKeyValueStore::SynchronizeCount()
{
    return CloudStore().synchronizeCount;
}

void CloudKeyValueStore::Reset()
{
    CloudStore().values.clear();
    CloudStore().synchronizeCount = 0;
}
} // namespace plugins
