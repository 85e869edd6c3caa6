#pragma once
// VeltoEngine.AsyncOperation: a load or other background operation of the
// engine, seen from script code, and its request kinds (asset-bundle loads,
// asset loads from a bundle, resource loads). Its one field points at the
// engine's operation record, of which the wrapper holds one reference that its
// finaliser gives back; it is no engine object. A coroutine may yield it and
// resumes once the operation is done.
//
// Every member but InternalDestroy raises NullReferenceException when there is
// no engine operation (in the native).
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace VeltoEngine
{
class AsyncOperation : public YieldInstruction
{
public:
    bool get_isDone();
    float get_progress();
    int32_t get_priority();
    // A negative value is logged as an error and 0 is stored.
    void set_priority(int32_t priority);
    bool get_allowSceneActivation();
    void set_allowSceneActivation(bool allow);
    // Releases the engine operation; nothing when there is none.
    void InternalDestroy();
    // InternalDestroy, then the base finaliser even when the release raised.
    void Finalize();

    void* m_NativeOperation = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<AsyncOperation>& c);
};

class AssetBundle : public Object
{
public:
    // Also unloads the objects loaded from the bundle when asked.
    void Unload(bool unloadAllLoadedObjects);

    static void DescribeClass(ambrel::ClassBuilder<AssetBundle>& c);
};

class AssetBundleCreateRequest : public AsyncOperation
{
public:
    // Blocks until the load is done.
    Ref<AssetBundle> get_assetBundle();
    void DisableCompatibilityChecks();

    static void DescribeClass(ambrel::ClassBuilder<AssetBundleCreateRequest>& c);
};

class AssetBundleRequest : public AsyncOperation
{
public:
    Ref<VeltoEngine::Object> get_asset();
    Ref<Array<VeltoEngine::Object>> get_allAssets();

    static void DescribeClass(ambrel::ClassBuilder<AssetBundleRequest>& c);
};

// The load happens when the asset is read.
class ResourceRequest : public AsyncOperation
{
public:
    Ref<VeltoEngine::Object> get_asset();

    Ref<System::String> m_AssetPath;
    Ref<System::Type> m_Type;

    static void DescribeClass(ambrel::ClassBuilder<ResourceRequest>& c);
};

class Resources : public System::Object
{
public:
    // The first resource under the path of the type (or derived), or null.
    static Ref<VeltoEngine::Object> Load(Ref<System::String> path, Ref<System::Type> type);
    // Null when the built-in resource is not of the type; an empty path
    // raises ArgumentException "Invalid path".
    static Ref<VeltoEngine::Object> GetBuiltinResource(Ref<System::Type> type, Ref<System::String> path);
    // A result that is not a T raises InvalidCastException.
    template <typename T>
    static Ref<T> GetBuiltinResourceOfType(Ref<System::String> path)
    {
        return Cast<T>(GetBuiltinResource(TypeOf<T>(), path));
    }
    static void UnloadAsset(Ref<VeltoEngine::Object> asset);
    template <typename T>
    static Ref<Array<T>> ConvertObjects(Ref<Array<VeltoEngine::Object>> objects)
    {
        return VeltoEngine::Object::ConvertObjectArray<T>(objects);
    }

    static void DescribeClass(ambrel::ClassBuilder<Resources>& c);
};

class Caching : public System::Object
{
public:
    // Asks for the hash whose words are 0, 0, 0, version.
    static bool IsVersionCachedByNumber(Ref<System::String> url, int32_t version);
    static bool IsVersionCachedByHash(Ref<System::String> url, Hash128 hash);
    static bool INTERNAL_CALL_IsVersionCached(Ref<System::String> url, Hash128* hash);

    static void DescribeClass(ambrel::ClassBuilder<Caching>& c);
};

void DescribeAsyncOperationClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
