/*
 * Counts outside references to assets in one map from instance ID to count, and reports the stored
 * IDs as roots when unused assets are marked. The runtime initialisation table creates and
 * destroys the map, and the marking callback is registered for just that span. Retain, release and
 * count calls outside it do nothing or return 0.
 */
#include "Runtime/services/AssetReferenceStorage.h"

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
AssetReferenceMap* s_AssetReferenceStorage = nullptr;

// The map reserves two key values for itself, so they must never be used as IDs. Retain, release
// and count all apply this same test.
bool AssetReferenceStorableID(InstanceID instanceID)
{
    return instanceID != 0 && instanceID != AssetReferenceMap::kEmptyKey && instanceID != AssetReferenceMap::kErasedKey;
}

void AssetReferenceStorageInit(void*)
{
    CreateAssetReferenceStorage();
}

void AssetReferenceStorageCleanup(void*)
{
    DestroyAssetReferenceStorage();
}

const int s_AssetReferenceStorageRegistration =
    RuntimeInitRegistration(0, &AssetReferenceStorageInit, &AssetReferenceStorageCleanup, 0, nullptr);
} // namespace

AssetReferenceMap* GetAssetReferenceStorage()
{
    (void)s_AssetReferenceStorageRegistration;
    return s_AssetReferenceStorage;
}

void CreateAssetReferenceStorage()
{
    if (s_AssetReferenceStorage != nullptr)
        return;
    s_AssetReferenceStorage = VELTO_NEW(AssetReferenceMap, kMemAssetReference);
    GetEngineCallbacks().UnusedAssetsMarked.Register(&MarkAssetReferenceRoots);
}

void DestroyAssetReferenceStorage()
{
    if (s_AssetReferenceStorage == nullptr)
        return;
    // The callback goes first and the pointer is cleared before the delete, so nothing can reach
    // the map while it is being destroyed.
    GetEngineCallbacks().UnusedAssetsMarked.Unregister(&MarkAssetReferenceRoots);
    AssetReferenceMap* storage = s_AssetReferenceStorage;
    s_AssetReferenceStorage = nullptr;
    VELTO_DELETE(storage, kMemAssetReference);
}

void RetainAssetReference(InstanceID instanceID)
{
    if (s_AssetReferenceStorage == nullptr || !AssetReferenceStorableID(instanceID))
        return;
    // A new entry starts at 0, so the first retain leaves 1.
    ++(*s_AssetReferenceStorage)[instanceID];
}

void ReleaseAssetReference(const InstanceID* handle)
{
    if (handle == nullptr || s_AssetReferenceStorage == nullptr || !AssetReferenceStorableID(*handle))
        return;
    auto found = s_AssetReferenceStorage->find(*handle);
    if (found == s_AssetReferenceStorage->end())
        return;
    // From a count of 2, one release leaves 1 and the next erases the entry, which ends its role
    // as a root.
    if (found->second <= 1)
        s_AssetReferenceStorage->erase(found);
    else
        --found->second;
}

int32_t GetAssetReferenceCount(InstanceID instanceID)
{
    if (s_AssetReferenceStorage == nullptr || !AssetReferenceStorableID(instanceID))
        return 0;
    return s_AssetReferenceStorage->Find(instanceID, 0);
}

void MarkAssetReferenceRoots(ObjectReferenceMapping* mapping)
{
    if (s_AssetReferenceStorage == nullptr || mapping == nullptr)
        return;
    for (const auto& entry : *s_AssetReferenceStorage)
        mapping->MarkReachableInstanceID(entry.first);
}
