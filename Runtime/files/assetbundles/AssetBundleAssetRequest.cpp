#include "Runtime/files/assetbundles/AssetBundleAssetRequest.h"

AssetBundleAssetRequest::AssetBundleAssetRequest(ambrel::Class* requestedType)
    : m_RequestedType(requestedType)
    , m_LoadedObjects(kMemFile)
{
}

void AssetBundleAssetRequest::AddLoadedObject(InstanceID object)
{
    // Appends after completion would race with readers that saw the flag.
    if (!m_Done.load(std::memory_order_relaxed))
        m_LoadedObjects.PushBack(object);
}

void AssetBundleAssetRequest::Complete()
{
    m_Done.store(true, std::memory_order_release);
}
