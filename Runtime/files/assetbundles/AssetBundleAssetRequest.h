#pragma once
// AssetBundleAssetRequest: the engine side of a script's asset request on a
// bundle. The load that serves it appends the instance ID of every object it
// brings in, in load order, then marks the request done; the script side waits
// for that and picks the objects whose wrapper is of the requested script class.
//
// Threading: the loading side may append and complete from the loading thread;
// readers on the main thread look at the list only once IsDone answers true
// (the done flag is published with release order after the last append).
//
// References: a new request holds one reference, its maker's; a script wrapper
// takes its own with AddRef and gives it back from its finaliser.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/files/loading/AsyncOperation.h"
#include "Runtime/objects/BaseObject.h"

namespace ambrel
{
class Class;
}

class AssetBundleAssetRequest : public AsyncOperation
{
public:
    // The script class asked for; null asks for no class and so matches nothing.
    explicit AssetBundleAssetRequest(ambrel::Class* requestedType);

    ambrel::Class* GetRequestedType() const { return m_RequestedType; }

    // Loading side: one call per loaded object, then Complete once.
    void AddLoadedObject(InstanceID object);
    void Complete();

    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() override { return IsDone() ? 1.0f : 0.0f; }

    // Main thread, after IsDone: the loaded objects in load order.
    const dynamic_array<InstanceID>& GetLoadedObjects() const { return m_LoadedObjects; }

protected:
    ~AssetBundleAssetRequest() override = default;

private:
    ambrel::Class* m_RequestedType;
    dynamic_array<InstanceID> m_LoadedObjects;
    std::atomic<bool> m_Done{false};
};
