#include "Runtime/services/UnusedAssetMarking.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/renderers/Renderer.h"

namespace
{
constexpr int32_t kUnusedAssetMeshRendererClassID = 23;

void UnusedAssetMarkIfSet(ObjectReferenceMapping& marker, InstanceID instanceID)
{
    if (instanceID != 0)
        marker.MarkReachableInstanceID(instanceID);
}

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

void MarkScriptObjectBatch(ScriptingObjectPtr* objects, int32_t count, void* mapping)
{
    if (objects == nullptr || mapping == nullptr)
        return;
    ObjectReferenceMapping* marker = static_cast<ObjectReferenceMapping*>(mapping);
    for (int32_t i = 0; i < count; ++i)
        marker->MarkReachableInstanceID(InstanceIDOfScriptObject(objects[i]));
}

void ScriptWorldStoppingHook()
{
}

void ScriptWorldResumedHook()
{
}

void MarkScriptReferencesForUnusedAssets(UnusedAssetCollector& collector)
{
    const ScriptingClassCache* classes = ScriptingClassCacheIfBuilt();
    if (classes == nullptr || classes->object == nullptr)
        return;
    // The walk's buffer of found objects starts at the number of live objects,
    // so it rarely has to grow while the world is stopped.
    const InstanceIDMap* live = GetInstanceIDMap();
    const int32_t expected = live != nullptr ? static_cast<int32_t>(live->size()) : 0;
    ObjectReferenceMapping* mapping = &collector;
    ScriptingLivenessWalkPtr walk = LivenessWalkBegin(classes->object, expected, &MarkScriptObjectBatch, mapping,
        &ScriptWorldStoppingHook, &ScriptWorldResumedHook);
    if (walk == nullptr)
        return;
    LivenessWalkFromStatics(walk);
    LivenessWalkEnd(walk);
}

namespace
{
void RegisterUnusedAssetScriptMarkingAtStartup(void*)
{
    SetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID, &MarkMeshRendererObject);
}

void UnregisterUnusedAssetScriptMarkingAtShutdown(void*)
{
    if (GetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID) == &MarkMeshRendererObject)
        SetUnusedAssetClassMarker(kUnusedAssetMeshRendererClassID, nullptr);
}

// The collection walks the script heap in every player, so the walk is
// installed with the runtime rather than by whoever happens to unload first.
[[maybe_unused]] const int s_UnusedAssetScriptMarkingRegistered = RuntimeInitRegistration(
    0, &RegisterUnusedAssetScriptMarkingAtStartup, &UnregisterUnusedAssetScriptMarkingAtShutdown, 0, nullptr);
} // namespace
