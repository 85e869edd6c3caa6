#pragma once
// References to assets held outside the serialized object graph (by playables
// and other run-time records), counted per instance ID. Every stored ID is a
// root of the unused-asset collection, so a referenced asset survives it even
// when no object refers to it. A holder keeps one int32 handle: the asset's
// instance ID, or 0 when it holds nothing.
//
// Main thread only; the storage has no lock. It exists from runtime start-up
// (the runtime initialisation table) to shutdown.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/InstanceIDHashMap.h"

class ObjectReferenceMapping;

using AssetReferenceMap = InstanceIDHashMap<int32_t, kMemAssetReference>;

// The storage; null before runtime start-up and after shutdown.
AssetReferenceMap* GetAssetReferenceStorage();
// Runtime start-up: the empty storage, and its root marking registered with the
// unused-asset collection. A second call keeps the existing storage.
void CreateAssetReferenceStorage();
// Shutdown: the root marking removed and the storage freed.
void DestroyAssetReferenceStorage();

// Takes one reference to the asset: stores the ID with count 1, or counts one
// more. IDs that can never name an object (0 and the map's reserved keys) are
// ignored, as is a call while no storage exists.
void RetainAssetReference(InstanceID instanceID);
// Gives back the reference a handle holds. A null handle, a handle of 0 and an
// ID that is not stored change nothing; the entry goes when its count reaches 0.
void ReleaseAssetReference(const InstanceID* handle);
// The count stored for the ID, 0 when absent.
int32_t GetAssetReferenceCount(InstanceID instanceID);

// The root marking: every stored ID, in bucket order, marked reachable.
void MarkAssetReferenceRoots(ObjectReferenceMapping* mapping);
