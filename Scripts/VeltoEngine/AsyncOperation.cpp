/*
 * Gives script code its way into the engine's background operations, bundles, resources and cache
 * lookups. Nearly every method hands its arguments to an engine native named by its full managed
 * signature, through an InternalCall kept in a function-local static and so constructed once, on
 * first use. The request classes inherit the operation's state and methods from AsyncOperation and
 * add only ways to read the result. ResourceRequest has no native of its own and goes through
 * Resources::Load. DescribeAsyncOperationClasses registers the classes with the image, each
 * described by its DescribeClass.
 */
#include "Scripts/VeltoEngine/AsyncOperation.h"

#include <exception>

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
// The wrapper itself is passed, not m_NativeOperation. The native reports the flag as a 32-bit
// integer, and any nonzero value counts as true.
bool AsyncOperation::get_isDone()
{
    static InternalCall<int32_t(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::get_isDone()");
    return s_Call(this) != 0;
}

float AsyncOperation::get_progress()
{
    static InternalCall<float(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::get_progress()");
    return s_Call(this);
}

int32_t AsyncOperation::get_priority()
{
    static InternalCall<int32_t(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::get_priority()");
    return s_Call(this);
}

// Hands the value over unchanged. Negative values are dealt with on the engine's side, so after
// passing -5 get_priority reads back 0.
void AsyncOperation::set_priority(int32_t priority)
{
    static InternalCall<void(AsyncOperation*, int32_t)> s_Call(
        "VeltoEngine.AsyncOperation::set_priority(System.Int32)");
    s_Call(this, priority);
}

bool AsyncOperation::get_allowSceneActivation()
{
    static InternalCall<int32_t(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::get_allowSceneActivation()");
    return s_Call(this) != 0;
}

void AsyncOperation::set_allowSceneActivation(bool allow)
{
    static InternalCall<void(AsyncOperation*, int32_t)> s_Call(
        "VeltoEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)");
    // The native takes the flag as a 32-bit integer, so the bool is spelled out as 1 or 0.
    s_Call(this, allow ? 1 : 0);
}

void AsyncOperation::InternalDestroy()
{
    static InternalCall<void(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::InternalDestroy()");
    s_Call(this);
}

void AsyncOperation::Finalize()
{
    // Stays null, which tests false, when the release succeeds. Otherwise it carries the exception
    // out of the catch block so that it can be rethrown after the base finaliser's turn.
    std::exception_ptr failure;
    try
    {
        InternalDestroy();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The base finaliser (System.Object's) does nothing; it runs here in order,
    // and the release's exception goes on after it.
    if (failure)
        std::rethrow_exception(failure);
}

void AsyncOperation::DescribeClass(ambrel::ClassBuilder<AsyncOperation>& c)
{
    // The finaliser is registered through Finalizer, apart from the named methods. InternalDestroy
    // is public in C++ but described as private.
    c.Parent<YieldInstruction>()
        .Field("m_NativeOperation", &AsyncOperation::m_NativeOperation, ambrel::kFieldPrivate)
        .Method<&AsyncOperation::get_isDone>("get_isDone")
        .Method<&AsyncOperation::get_progress>("get_progress")
        .Method<&AsyncOperation::get_priority>("get_priority")
        .Method<&AsyncOperation::set_priority>("set_priority")
        .Method<&AsyncOperation::get_allowSceneActivation>("get_allowSceneActivation")
        .Method<&AsyncOperation::set_allowSceneActivation>("set_allowSceneActivation")
        .Method<&AsyncOperation::InternalDestroy>("InternalDestroy", ambrel::kMethodPrivate)
        .Finalizer<&AsyncOperation::Finalize>();
}

void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.AssetBundle::Unload(System.Boolean)");
    s_Call(this, unloadAllLoadedObjects ? 1 : 0);
}

void AssetBundle::DescribeClass(ambrel::ClassBuilder<AssetBundle>& c)
{
    c.Parent<Object>().Flags(ambrel::kTypeAttrSealed).Method<&AssetBundle::Unload>("Unload");
}

// The native is declared as returning a plain Object, so the cast checks the type here: a result
// of another class raises InvalidCastException instead of passing as a bundle.
Ref<AssetBundle> AssetBundleCreateRequest::get_assetBundle()
{
    static InternalCall<VeltoEngine::Object*(AsyncOperation*)> s_Call(
        "VeltoEngine.AssetBundleCreateRequest::get_assetBundle()");
    return Cast<AssetBundle>(Ref<VeltoEngine::Object>(s_Call(this)));
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    static InternalCall<void(AsyncOperation*)> s_Call(
        "VeltoEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()");
    s_Call(this);
}

void AssetBundleCreateRequest::DescribeClass(ambrel::ClassBuilder<AssetBundleCreateRequest>& c)
{
    c.Parent<AsyncOperation>().Flags(ambrel::kTypeAttrSealed);
}

Ref<VeltoEngine::Object> AssetBundleRequest::get_asset()
{
    static InternalCall<VeltoEngine::Object*(AsyncOperation*)> s_Call("VeltoEngine.AssetBundleRequest::get_asset()");
    return s_Call(this);
}

// The array's elements are typed as Object whatever was loaded. Resources::ConvertObjects turns
// such an array into one of a narrower type.
Ref<Array<VeltoEngine::Object>> AssetBundleRequest::get_allAssets()
{
    static InternalCall<Array<VeltoEngine::Object>*(AsyncOperation*)> s_Call(
        "VeltoEngine.AssetBundleRequest::get_allAssets()");
    return s_Call(this);
}

void AssetBundleRequest::DescribeClass(ambrel::ClassBuilder<AssetBundleRequest>& c)
{
    c.Parent<AsyncOperation>().Flags(ambrel::kTypeAttrSealed);
}

// Neither asks whether the operation is done nor keeps the result: each read calls Resources::Load
// again with the stored path and type, so both fields must be set before the first read.
Ref<VeltoEngine::Object> ResourceRequest::get_asset()
{
    return Resources::Load(m_AssetPath, m_Type);
}

void ResourceRequest::DescribeClass(ambrel::ClassBuilder<ResourceRequest>& c)
{
    // The path field is registered as m_Path although the C++ member is m_AssetPath; a lookup by
    // name has to use the registered one.
    c.Parent<AsyncOperation>()
        .Field("m_Path", &ResourceRequest::m_AssetPath, ambrel::kFieldPrivate)
        .Field("m_Type", &ResourceRequest::m_Type, ambrel::kFieldPrivate);
}

Ref<VeltoEngine::Object> Resources::Load(Ref<System::String> path, Ref<System::Type> type)
{
    static InternalCall<VeltoEngine::Object*(System::String*, System::Type*)> s_Call(
        "VeltoEngine.Resources::Load(System.String,System.Type)");
    return s_Call(path.Get(), type.Get());
}

// Takes the type first and the path second, the reverse of Load; the native's signature has the
// same order.
Ref<VeltoEngine::Object> Resources::GetBuiltinResource(Ref<System::Type> type, Ref<System::String> path)
{
    static InternalCall<VeltoEngine::Object*(System::Type*, System::String*)> s_Call(
        "VeltoEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    return s_Call(type.Get(), path.Get());
}

void Resources::UnloadAsset(Ref<VeltoEngine::Object> asset)
{
    static InternalCall<void(VeltoEngine::Object*)> s_Call("VeltoEngine.Resources::UnloadAsset(VeltoEngine.Object)");
    s_Call(asset.Get());
}

void Resources::DescribeClass(ambrel::ClassBuilder<Resources>& c)
{
    c.Flags(ambrel::kTypeAttrSealed).Method<&Resources::Load>("Load").Method<&Resources::UnloadAsset>("UnloadAsset");
}

bool Caching::IsVersionCachedByNumber(Ref<System::String> url, int32_t version)
{
    // The cast keeps the bit pattern: version 5 gives the words 0, 0, 0, 5, and version -1 gives
    // 4294967295 as the last word.
    Hash128 hash(0, 0, 0, static_cast<uint32_t>(version));
    return INTERNAL_CALL_IsVersionCached(url, &hash);
}

bool Caching::IsVersionCachedByHash(Ref<System::String> url, Hash128 hash)
{
    Hash128 copy = hash;
    return INTERNAL_CALL_IsVersionCached(url, &copy);
}

// Both public lookups end here. The native receives the hash by address as 64-bit words, so the
// layout of Hash128 has to match what the native reads, and the pointer must stay valid for the
// length of the call.
bool Caching::INTERNAL_CALL_IsVersionCached(Ref<System::String> url, Hash128* hash)
{
    static InternalCall<int32_t(System::String*, uint64_t*)> s_Call(
        "VeltoEngine.Caching::INTERNAL_CALL_IsVersionCached(System.String,VeltoEngine.Hash128&)");
    return s_Call(url.Get(), reinterpret_cast<uint64_t*>(hash)) != 0;
}

void Caching::DescribeClass(ambrel::ClassBuilder<Caching>& c)
{
    // Only the lookup by number is registered, under the managed name IsVersionCached.
    c.Flags(ambrel::kTypeAttrSealed).Method<&Caching::IsVersionCachedByNumber>("IsVersionCached");
}

void DescribeAsyncOperationClasses(ambrel::ImageBuilder& image)
{
    image.Add<AsyncOperation>("VeltoEngine", "AsyncOperation");
    image.Add<AssetBundle>("VeltoEngine", "AssetBundle");
    image.Add<AssetBundleCreateRequest>("VeltoEngine", "AssetBundleCreateRequest");
    image.Add<AssetBundleRequest>("VeltoEngine", "AssetBundleRequest");
    image.Add<ResourceRequest>("VeltoEngine", "ResourceRequest");
    image.Add<Resources>("VeltoEngine", "Resources");
    image.Add<Caching>("VeltoEngine", "Caching");
}
} // namespace VeltoEngine
