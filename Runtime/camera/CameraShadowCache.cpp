/*
 * Holds shadow results per light and enters each living cache in one shared list, which is how
 * ClearAll reaches them.
 */
#include "Runtime/camera/CameraShadowCache.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<CameraShadowCache*>& LiveCaches()
{
    // Built on first use, so a cache constructed during static initialisation still finds the list
    // ready.
    static std::vector<CameraShadowCache*> caches;
    return caches;
}
} // namespace

CameraShadowCache::CameraShadowCache()
{
    LiveCaches().push_back(this);
}

CameraShadowCache::~CameraShadowCache()
{
    Clear();
    std::vector<CameraShadowCache*>& caches = LiveCaches();
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}

void CameraShadowCache::Clear()
{
    // Taken out first: giving a texture back may run code that looks here.
    Entries entries;
    entries.swap(m_Entries);
    for (const auto& [light, results] : entries)
        if (results.shadowMap != 0)
            ReleaseTemporaryRenderTexture(results.shadowMap);
}

const CachedShadowResults* CameraShadowCache::Find(int32_t lightInstanceID) const
{
    const auto it = m_Entries.find(lightInstanceID);
    return it != m_Entries.end() ? &it->second : nullptr;
}

void CameraShadowCache::Insert(const CachedShadowResults& results, int32_t lightInstanceID)
{
    // For a light already present emplace stores nothing, so Clear will not release the map passed
    // in here.
    m_Entries.emplace(lightInstanceID, results);
}

void CameraShadowCache::ClearAll()
{
    // Works on a copy, because a cache created while maps are released would grow the list under
    // the loop.
    const std::vector<CameraShadowCache*> caches = LiveCaches();
    for (CameraShadowCache* cache : caches)
        cache->Clear();
}
