/*
 * Holds one heap-allocated hash map from integer texture IDs to native pointers behind free
 * functions. Each function takes the same global lock for its whole body, for writing when it may
 * change the map or its pointer and for reading otherwise, so the null check and the use after it
 * see the same map. Entries can be added only between Create and Destroy.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <atomic>

#include "Runtime/GfxDevice/SpinReadWriteLock.h"
#include "Runtime/objects/InstanceIDHashMap.h"

namespace
{
using TextureIdMapLock = SpinReadWriteLock<-15>;
using TextureIdHashMap = InstanceIDHashMap<void*, kMemRenderer>;

TextureIdMapLock g_TextureIdMapLock;
TextureIdHashMap* g_TextureIdMap = nullptr;
} // namespace

namespace TextureIdMap
{
void Create()
{
    SpinWriteScope<TextureIdMapLock> write(g_TextureIdMapLock);
    // A repeated Create keeps the existing map with its entries.
    if (g_TextureIdMap == nullptr)
        g_TextureIdMap = new TextureIdHashMap();
}

void Destroy()
{
    SpinWriteScope<TextureIdMapLock> write(g_TextureIdMapLock);
    // Deleting null does nothing, so Destroy may run twice or without a Create.
    delete g_TextureIdMap;
    g_TextureIdMap = nullptr;
}

bool Exists()
{
    SpinReadScope<TextureIdMapLock> read(g_TextureIdMapLock);
    return g_TextureIdMap != nullptr;
}

void Register(int32_t textureID, void* nativeTexture)
{
    SpinWriteScope<TextureIdMapLock> write(g_TextureIdMapLock);
    // -1 and -2 are the map's own markers, never texture IDs.
    if (g_TextureIdMap == nullptr || textureID == TextureIdHashMap::kEmptyKey ||
        textureID == TextureIdHashMap::kErasedKey)
        return;
    (*g_TextureIdMap)[textureID] = nativeTexture;
}

bool Unregister(int32_t textureID)
{
    SpinWriteScope<TextureIdMapLock> write(g_TextureIdMapLock);
    if (g_TextureIdMap == nullptr || textureID == TextureIdHashMap::kEmptyKey ||
        textureID == TextureIdHashMap::kErasedKey)
        return false;
    return g_TextureIdMap->erase(textureID) != 0;
}

void* Query(int32_t textureID)
{
    SpinReadScope<TextureIdMapLock> read(g_TextureIdMapLock);
    // The marker keys are turned away before the lookup, so a query for -1 or -2 answers null.
    if (g_TextureIdMap == nullptr || textureID == TextureIdHashMap::kEmptyKey ||
        textureID == TextureIdHashMap::kErasedKey)
        return nullptr;
    return g_TextureIdMap->Find(textureID, nullptr);
}

size_t Count()
{
    SpinReadScope<TextureIdMapLock> read(g_TextureIdMapLock);
    return g_TextureIdMap != nullptr ? g_TextureIdMap->size() : 0;
}
} // namespace TextureIdMap
