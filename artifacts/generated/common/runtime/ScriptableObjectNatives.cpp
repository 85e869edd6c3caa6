// Natives of VeltoEngine.ScriptableObject: script assets are engine
// MonoBehaviours without a game object, bound to an instance of their script
// class. The engine makes the wrapper and binds it before the script
// constructor runs, so only a script-side `new` reaches the unbound path of
// Internal_CreateScriptableObject (and its warning). Every way in runs the new
// asset's awake step.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
bool ScriptAssetNativesDerivesFromScriptableObject(ScriptingClassPtr klass)
{
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    return klass != nullptr && classes != nullptr && classes->scriptableObject != nullptr &&
           IsSubclassOf(klass, classes->scriptableObject);
}

// A new engine object for the class, bound to the given wrapper. Null when the
// engine has no script component class.
MonoBehaviour* ScriptAssetNativesProduce(ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    const RuntimeClassInfo* info = FindClassByName("MonoBehaviour", 0);
    if (info == nullptr)
        return nullptr;
    auto* behaviour = static_cast<MonoBehaviour*>(::Object::Produce(info, 0, kMemBaseObject, kCreateObjectDefault));
    if (behaviour == nullptr)
        return nullptr;
    behaviour->Reset();
    behaviour->SetScriptClass(klass, wrapper);
    return behaviour;
}

// The class named "Namespace.Name" (or "Name") in the engine's or the game's
// assemblies.
ScriptingClassPtr ScriptAssetNativesFindClass(const core::string& fullName)
{
    const std::string text(fullName.c_str(), fullName.size());
    const size_t dot = text.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : text.substr(0, dot);
    const std::string name = dot == std::string::npos ? text : text.substr(dot + 1);
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        ScriptingImagePtr image = manager->GetAssemblyImage(i);
        if (image == nullptr)
            continue;
        if (ScriptingClassPtr klass = RuntimeApiClassFromName(image, nameSpace.c_str(), name.c_str()))
            return klass;
    }
    return nullptr;
}

// The wrapper is bound before its constructor runs, so the constructor's own
// creation call finds it bound and stays quiet. The constructor's exception is
// logged; the asset stays.
VeltoEngine::ScriptableObject* ScriptAssetNativesInstanceOf(ScriptingClassPtr klass)
{
    ScriptingObjectPtr wrapper = NewScriptObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = ScriptAssetNativesProduce(klass, wrapper);
    if (behaviour == nullptr || behaviour->GetInstance() != wrapper)
        return nullptr;
    const InstanceID id = behaviour->GetInstanceID();
    System::Object* thrown = nullptr;
    RuntimeApiObjectInitCatch(wrapper, &thrown);
    if (thrown != nullptr)
        LogScriptException(static_cast<ScriptingExceptionPtr>(thrown), id, nullptr);
    // The constructor may have destroyed the asset: look it up again before
    // it gets its defaults and its Awake / OnEnable.
    if (FindInstanceIDInMemory(id) == behaviour)
        InitializeNewScriptObject(*behaviour, true);
    return WrapperAs<VeltoEngine::ScriptableObject>(wrapper);
}

VeltoEngine::ScriptableObject* CreateScriptableObjectByName(ScriptingStringPtr className)
{
    const core::string name = ScriptStringToEngineString(className);
    ScriptingClassPtr klass = ScriptAssetNativesFindClass(name);
    if (klass == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Instance of %s couldn't be created because there is no script with that name.", name.c_str());
        return nullptr;
    }
    if (ClassIsAbstract(klass) || ClassIsGenericDefinition(klass))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Instance of %s couldn't be created. All script needs to successfully compile first!",
                        name.c_str());
        return nullptr;
    }
    if (!ScriptAssetNativesDerivesFromScriptableObject(klass))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Instance of %s couldn't be created. The the script class needs to derive from "
                        "ScriptableObject.",
                        name.c_str());
        return nullptr;
    }
    return ScriptAssetNativesInstanceOf(klass);
}

VeltoEngine::ScriptableObject* CreateScriptableObjectFromType(System::Type* type)
{
    ScriptingClassPtr klass = type != nullptr ? ClassFromSystemType(type) : nullptr;
    if (klass == nullptr || !ScriptAssetNativesDerivesFromScriptableObject(klass) || ClassIsAbstract(klass))
        return nullptr;
    return ScriptAssetNativesInstanceOf(klass);
}

void WarnScriptableObjectNew(VeltoEngine::ScriptableObject* self)
{
    if (self == nullptr || self->m_CachedPtr != nullptr)
        return;
    ScriptingClassPtr klass = scripting::ClassOf(self);
    const char* nameSpace = ClassNamespace(klass);
    const char* name = ClassName(klass);
    const bool hasNamespace = nameSpace != nullptr && nameSpace[0] != '\0';
    EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                    "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                    hasNamespace ? nameSpace : "", hasNamespace ? "." : "", name, name);
    if (MonoBehaviour* behaviour = ScriptAssetNativesProduce(klass, self))
        InitializeNewScriptObject(*behaviour, true);
}
} // namespace

void RegisterScriptableObjectNatives()
{
    RegisterEngineNative("VeltoEngine.ScriptableObject::CreateInstance", "System.String",
                         &CreateScriptableObjectByName);
    RegisterEngineNative("VeltoEngine.ScriptableObject::CreateInstanceFromType", "System.Type",
                         &CreateScriptableObjectFromType);
    RegisterEngineNative("VeltoEngine.ScriptableObject::Internal_CreateScriptableObject",
                         "VeltoEngine.ScriptableObject", &WarnScriptableObjectNew);
}
