// Natives of VeltoEngine.Resources: assets of the build's resources by path,
// built-in resources and single-asset unloading. Entries come from data: one
// whose object cannot be had is skipped.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/services/DiskCache.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/services/ScriptFacingServices.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ResourceNativesObject = VeltoEngine::Object;

// Lookups ignore ASCII case and accept either separator.
core::string ResourceNativesNormalizePath(ScriptingStringPtr path)
{
    // Works on a converted copy, so the script's own string is left alone. "UI\Icons/Gold" becomes
    // "ui/icons/gold".
    core::string text = ScriptStringToEngineString(path);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Edited in place through the reference. Only the backslash and A to Z change, so the
        // length stays the same and any other character passes through as it is.
        char& c = text[i];
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Says no for an object without a wrapper, so callers can pass a lookup result straight in.
bool ResourceNativesIsOfClass(ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
{
    return wrapper != nullptr && IsSubclassOf(scripting::ClassOf(wrapper), klass);
}

// Walks the entries under the path in order and returns the first that fits. An entry fits if its
// own wrapper is of the class, or if it is a game object carrying a component of the type. Null
// means that no entry fitted.
ScriptingObjectPtr ResourceNativesFind(const core::string& path, System::Type* type, ScriptingClassPtr klass)
{
    dynamic_array<int32_t> entries;
    ResourcePathRange(path, entries);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ::Object* object = ResolveInstanceID(entries[i]);
        if (object == nullptr)
            continue;
        // This has to come before the wrapper is handed out, so that script code receives an asset
        // whose dependencies were asked for first.
        PreloadResourceDependencies(entries[i]);
        // Dependencies may have run code that destroyed it.
        object = ResolveInstanceID(entries[i]);
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = ScriptWrapperOf(object);
        if (ResourceNativesIsOfClass(wrapper, klass))
            return wrapper;
        // Reached when the entry itself is of another class. Asking for a component type on a
        // prefab's path therefore yields the component, while asking for the game object's own
        // class has already returned above.
        GameObject* gameObject = ObjectCast<GameObject>(object);
        MonoManager* manager = MonoManagerInstance();
        if (gameObject != nullptr && manager != nullptr)
        {
            if (ScriptingObjectPtr component = manager->GetComponentFast(gameObject, type))
                return component;
        }
    }
    return nullptr;
}

ResourceNativesObject* ResourcesLoad(ScriptingStringPtr path, System::Type* type)
{
    RequireNonNull(type);
    ScriptingClassPtr klass = ClassFromSystemType(type);
    ScriptingObjectPtr result = ResourceNativesFind(ResourceNativesNormalizePath(path), type, klass);
    // Runs whether or not an asset was found, so the call returns after the wait in both cases.
    ProceduralMaterialServiceSlot().Get().WaitForQueue();
    return WrapperAs<ResourceNativesObject>(result);
}

// Unlike ResourcesLoad, the name goes to the table as the script wrote it, without folding case or
// separators.
ResourceNativesObject* GetBuiltinResourceForScript(System::Type* type, ScriptingStringPtr path)
{
    RequireNonNull(type);
    const core::string name = ScriptStringToEngineString(path);
    if (name.empty())
        RaiseArgumentException("Invalid path");
    ScriptingClassPtr klass = ClassFromSystemType(type);
    // Has to precede ClassName, which needs a class to name.
    if (klass == nullptr)
        return nullptr;
    ::Object* object = BuiltinResourceForScripts(ClassName(klass), name);
    ScriptingObjectPtr wrapper = object != nullptr ? ScriptWrapperOf(object) : nullptr;
    // The table is asked by class name, so the wrapper's real class is checked before the cast.
    return ResourceNativesIsOfClass(wrapper, klass) ? WrapperAs<ResourceNativesObject>(wrapper) : nullptr;
}

// A null argument, or a wrapper whose engine object is gone, is ignored without an exception.
void ResourcesUnloadAsset(ResourceNativesObject* asset)
{
    ::Object* object = NativeObjectOrNullTyped<::Object>(asset);
    MonoManager* manager = MonoManagerInstance();
    if (object != nullptr && manager != nullptr)
        manager->UnloadAsset(object);
}

int32_t CachingIsVersionCached(ScriptingStringPtr url, uint64_t* hash)
{
    // The script's hash arrives as two consecutive 64-bit halves, copied in the same order.
    Hash128 version;
    version.hash1 = hash[0];
    version.hash2 = hash[1];
    return ScriptBooleanResult(IsVersionCached(ScriptStringToEngineString(url), version));
}
} // namespace

void RegisterResourceNatives()
{
    // The type list must match the native's parameters in number and order.
    RegisterEngineNative("VeltoEngine.Resources::Load", "System.String,System.Type", &ResourcesLoad);
    RegisterEngineNative("VeltoEngine.Resources::GetBuiltinResource", "System.Type,System.String",
                         &GetBuiltinResourceForScript);
    RegisterEngineNative("VeltoEngine.Resources::UnloadAsset", "VeltoEngine.Object", &ResourcesUnloadAsset);
    RegisterEngineNative("VeltoEngine.Caching::INTERNAL_CALL_IsVersionCached", "System.String,VeltoEngine.Hash128&",
                         &CachingIsVersionCached);
}
