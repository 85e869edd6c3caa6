/*
 * Feeds the objects found by a script-heap walk into the unused-asset marker: the walk is begun
 * with a batch callback, run from the statics and then ended, with the marker travelling as
 * untyped user data.
 */
#include "Runtime/services/UnusedAssetMarking.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/objects/InstanceIDHashMap.h"

void MarkScriptObjectBatch(ScriptingObjectPtr* objects, int32_t count, void* mapping)
{
    if (objects == nullptr || mapping == nullptr)
        return;
    ObjectReferenceMapping* marker = static_cast<ObjectReferenceMapping*>(mapping);
    for (int32_t i = 0; i < count; ++i)
        marker->MarkReachableInstanceID(InstanceIDOfScriptObject(objects[i]));
}

void ScriptWorldStoppingHook() {}

void ScriptWorldResumedHook() {}

void MarkScriptReferencesForUnusedAssets(UnusedAssetMarker& marker)
{
    const ScriptingClassCache* classes = ScriptingClassCacheIfBuilt();
    if (classes == nullptr || classes->object == nullptr)
        return;
    // The walk's buffer of found objects starts at the number of live objects,
    // so it rarely has to grow while the world is stopped.
    const InstanceIDMap* live = GetInstanceIDMap();
    const int32_t expected = live != nullptr ? static_cast<int32_t>(live->size()) : 0;
    // Converted to the base pointer before it becomes void*, because the callback casts the void*
    // straight back to ObjectReferenceMapping. A derived pointer passed here could carry a
    // different address.
    ObjectReferenceMapping* mapping = &marker;
    ScriptingLivenessWalkPtr walk = LivenessWalkBegin(classes->object, expected, &MarkScriptObjectBatch, mapping,
                                                      &ScriptWorldStoppingHook, &ScriptWorldResumedHook);
    // Without a walk there is nothing to run or to end.
    if (walk == nullptr)
        return;
    LivenessWalkFromStatics(walk);
    LivenessWalkEnd(walk);
}
