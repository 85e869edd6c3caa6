/*
 * Hands the instance IDs a mesh renderer holds to the unused-asset marker. The collector has one
 * marker function per class ID; installing puts MarkMeshRendererObject there for class 23, and the
 * collection then reaches MarkRendererReferences through it.
 */
#include "Runtime/renderers/RendererAssetMarking.h"

#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/renderers/Renderer.h"

namespace
{
constexpr int32_t kUnusedAssetMeshRendererClassID = 23;

void UnusedAssetMarkIfSet(ObjectReferenceMapping& marker, InstanceID instanceID)
{
    if (instanceID != 0)
        marker.MarkReachableInstanceID(instanceID);
}

// The cast is unchecked, so this may only be registered for a class whose objects are renderers.
void MarkMeshRendererObject(Object& object, ObjectReferenceMapping& marker)
{
    MarkRendererReferences(static_cast<const Renderer&>(object), marker);
}
} // namespace

void MarkRendererReferences(const Renderer& renderer, ObjectReferenceMapping& marker)
{
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
        UnusedAssetMarkIfSet(marker, renderer.GetMaterialInstanceID(i));
    UnusedAssetMarkIfSet(marker, renderer.GetProbeAnchorInstanceID());
    UnusedAssetMarkIfSet(marker, renderer.GetStaticBatchRootInstanceID());
}

void InstallRendererAssetMarker()
{
    SetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID, &MarkMeshRendererObject);
}

void RemoveRendererAssetMarker()
{
    if (GetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID) == &MarkMeshRendererObject)
        SetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID, nullptr);
}
