// Natives of VeltoEngine.AsyncOperation, its asset-bundle requests and
// VeltoEngine.AssetBundle. An operation wrapper holds one reference to its
// engine operation, given back by InternalDestroy from the finaliser; every
// other operation native raises NullReferenceException "GetRef" when the
// wrapper is null or its field is zero.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleAssetRequest.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/loading/AsyncOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using AsyncOperationWrapper = VeltoEngine::AsyncOperation;

::AsyncOperation* AsyncOperationNativesGetRef(AsyncOperationWrapper* self)
{
    if (self == nullptr || self->m_NativeOperation == nullptr)
        RaiseNullReferenceException("GetRef");
    return static_cast<::AsyncOperation*>(self->m_NativeOperation);
}

// Once, from the finaliser; the field stays as it is.
void AsyncOperationInternalDestroy(AsyncOperationWrapper* self)
{
    if (self != nullptr && self->m_NativeOperation != nullptr)
        static_cast<::AsyncOperation*>(self->m_NativeOperation)->Release();
}

int32_t AsyncOperationGetIsDone(AsyncOperationWrapper* self)
{
    return ScriptBooleanResult(AsyncOperationNativesGetRef(self)->IsDone());
}

float AsyncOperationGetProgress(AsyncOperationWrapper* self)
{
    return AsyncOperationNativesGetRef(self)->GetProgress();
}

int32_t AsyncOperationGetPriority(AsyncOperationWrapper* self)
{
    return AsyncOperationNativesGetRef(self)->GetPriority();
}

// The value is checked before the wrapper, so a dead wrapper logs first.
void AsyncOperationSetPriority(AsyncOperationWrapper* self, int32_t priority)
{
    if (priority < 0)
    {
        EngineLog("Priority can't be set to negative value", 0, "", 0, kLogModeError, 0);
        priority = 0;
    }
    AsyncOperationNativesGetRef(self)->SetPriority(priority);
}

int32_t AsyncOperationGetAllowSceneActivation(AsyncOperationWrapper* self)
{
    return ScriptBooleanResult(AsyncOperationNativesGetRef(self)->GetAllowSceneActivation());
}

void AsyncOperationSetAllowSceneActivation(AsyncOperationWrapper* self, int32_t allow)
{
    AsyncOperationNativesGetRef(self)->SetAllowSceneActivation(ScriptBoolean(allow));
}

// Blocks the main thread until the load is done, integrating it step by step.
// The field is read again on every pass: the wrapper may be destroyed by
// something the integration runs.
VeltoEngine::Object* AssetBundleCreateRequestGetAssetBundle(AsyncOperationWrapper* self)
{
    while (!AsyncOperationNativesGetRef(self)->IsDone())
        PreloadQueue::Instance().Pump();
    auto* load = static_cast<AssetBundleLoadFromAsyncOperation*>(AsyncOperationNativesGetRef(self));
    return WrapperAs<VeltoEngine::Object>(ScriptWrapperOf(ResolveInstanceID(load->GetBundleInstanceID())));
}

// The asset request's results: wait like the bundle access, then walk the
// loaded objects in load order and keep the wrappers of the requested script
// class or a class derived from it; objects destroyed since they were loaded
// are skipped. With firstOnly the walk stops at the first match.
void CollectRequestedAssets(AssetBundleAssetRequest& request, bool firstOnly, dynamic_array<ScriptingObjectPtr>& out)
{
    while (!request.IsDone())
        PreloadQueue::Instance().Pump();
    ScriptingClassPtr requested = request.GetRequestedType();
    if (requested == nullptr)
        return;
    const dynamic_array<InstanceID>& loaded = request.GetLoadedObjects();
    for (size_t i = 0; i < loaded.size(); ++i)
    {
        ::Object* object = ResolveInstanceID(loaded[i]);
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = ScriptWrapperOf(object);
        if (wrapper == nullptr || !IsSubclassOf(scripting::ClassOf(wrapper), requested))
            continue;
        out.PushBack(wrapper);
        if (firstOnly)
            return;
    }
}

// The first kept object, or none.
ScriptingObjectPtr GetRequestedAsset(AssetBundleAssetRequest& request)
{
    dynamic_array<ScriptingObjectPtr> found(kMemTempAlloc);
    CollectRequestedAssets(request, true, found);
    return found.empty() ? nullptr : found[0];
}

// Every kept object, in load order.
void GetAllRequestedAssets(AssetBundleAssetRequest& request, dynamic_array<ScriptingObjectPtr>& out)
{
    CollectRequestedAssets(request, false, out);
}

AssetBundleAssetRequest& AssetRequestOf(AsyncOperationWrapper* self)
{
    return *static_cast<AssetBundleAssetRequest*>(AsyncOperationNativesGetRef(self));
}

VeltoEngine::Object* AssetBundleRequestGetAsset(AsyncOperationWrapper* self)
{
    ScriptingObjectPtr found = GetRequestedAsset(AssetRequestOf(self));
    return found == nullptr ? nullptr : WrapperAs<VeltoEngine::Object>(found);
}

// A new array of the engine-object script class, also when nothing matched.
ScriptingArrayPtr AssetBundleRequestGetAllAssets(AsyncOperationWrapper* self)
{
    dynamic_array<ScriptingObjectPtr> found(kMemTempAlloc);
    GetAllRequestedAssets(AssetRequestOf(self), found);
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    ScriptingArrayPtr array =
        NewScriptArray(classes != nullptr ? classes->object : nullptr, static_cast<uintptr_t>(found.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptArrayElement(array, i, found[i]);
    return array;
}

void AssetBundleCreateRequestDisableCompatibilityChecks(AsyncOperationWrapper* self)
{
    static_cast<AssetBundleLoadFromAsyncOperation*>(AsyncOperationNativesGetRef(self))->SetCompatibilityChecks(false);
}

void AssetBundleUnload(VeltoEngine::Object* self, int32_t unloadAllLoadedObjects)
{
    UnloadAssetBundle(NativeObjectOrThrow<AssetBundle>(self), ScriptBoolean(unloadAllLoadedObjects));
}
} // namespace

void RegisterAsyncOperationNatives()
{
    RegisterEngineNative("VeltoEngine.AsyncOperation::InternalDestroy", "", &AsyncOperationInternalDestroy);
    RegisterEngineNative("VeltoEngine.AsyncOperation::get_isDone", "", &AsyncOperationGetIsDone);
    RegisterEngineNative("VeltoEngine.AsyncOperation::get_progress", "", &AsyncOperationGetProgress);
    RegisterEngineNative("VeltoEngine.AsyncOperation::get_priority", "", &AsyncOperationGetPriority);
    RegisterEngineNative("VeltoEngine.AsyncOperation::set_priority", "System.Int32", &AsyncOperationSetPriority);
    RegisterEngineNative("VeltoEngine.AsyncOperation::get_allowSceneActivation", "",
                         &AsyncOperationGetAllowSceneActivation);
    RegisterEngineNative("VeltoEngine.AsyncOperation::set_allowSceneActivation", "System.Boolean",
                         &AsyncOperationSetAllowSceneActivation);
    RegisterEngineNative("VeltoEngine.AssetBundleCreateRequest::get_assetBundle", "",
                         &AssetBundleCreateRequestGetAssetBundle);
    RegisterEngineNative("VeltoEngine.AssetBundleCreateRequest::DisableCompatibilityChecks", "",
                         &AssetBundleCreateRequestDisableCompatibilityChecks);
    RegisterEngineNative("VeltoEngine.AssetBundleRequest::get_asset", "", &AssetBundleRequestGetAsset);
    RegisterEngineNative("VeltoEngine.AssetBundleRequest::get_allAssets", "", &AssetBundleRequestGetAllAssets);
    RegisterEngineNative("VeltoEngine.AssetBundle::Unload", "System.Boolean", &AssetBundleUnload);
}
