#include "Runtime/services/ComponentAddition.h"

#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"

namespace
{
AddComponentFunction s_AddComponentHook = nullptr;

Velto::Component* AddComponentWithoutChecksService(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    Velto::Component* component = ProduceComponent(classInfo, nullptr);
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->OnLoaded(kLoadModeInstantiated);
    return component;
}

// The checked addition, or a refusal while none is registered: an addition
// that cannot be checked is never reported as made.
Velto::Component* AddCheckedComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                      ScriptingClassPtr scriptClass, core::string& error)
{
    if (s_AddComponentHook != nullptr && classInfo != nullptr)
        return s_AddComponentHook(gameObject, classInfo, scriptClass, &error);
    const char* name = scriptClass != nullptr ? ClassName(scriptClass) : classInfo->GetName();
    error = PrintfToString("Can't add component '%s' to %s because adding components is not available.", name,
                           gameObject.GetName());
    return nullptr;
}

void RegisterComponentAdditionAtStartup(void*)
{
    RegisterComponentAdditionServices();
}

void UnregisterComponentAdditionAtShutdown(void*)
{
    UnregisterComponentAdditionServices();
}

[[maybe_unused]] const int s_ComponentAdditionRegistered = RuntimeInitRegistration(
    0, &RegisterComponentAdditionAtStartup, &UnregisterComponentAdditionAtShutdown, 0, nullptr);
} // namespace

Velto::Component* ProduceComponent(const RuntimeClassInfo* classInfo, core::string* error)
{
    // Anything but a registered component class would be bound to a game
    // object as what it is not.
    if (classInfo == nullptr || !IsDerivedFrom(classInfo->GetTypeIndex(), Velto::Component::GetClassInfoStatic()))
        return nullptr;
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        if (error != nullptr)
            *error = PrintfToString("Failure to create component of type '%s' (0x%08X)", classInfo->GetName(),
                                    static_cast<unsigned>(classInfo->GetClassID()));
        return nullptr;
    }
    object->Reset();
    return static_cast<Velto::Component*>(object);
}

void SetAddComponentHook(AddComponentFunction function)
{
    s_AddComponentHook = function;
}

Velto::Component* AddComponentOfType(GameObject& gameObject, ScriptingObjectPtr typeObject)
{
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    ScriptingClassPtr klass = typeObject != nullptr ? ClassFromSystemType(typeObject) : nullptr;
    if (klass == nullptr)
    {
        EngineLog("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeWarning, gameObjectID);
        return nullptr;
    }

    const ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ScriptingClassPtr scriptComponent = cache != nullptr ? cache->monoBehaviour : nullptr;
    if (scriptComponent != nullptr && klass == scriptComponent)
    {
        EngineLog("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour "
                  "and add it instead.",
                  0, __FILE__, __LINE__, kLogModeError, gameObjectID);
        return nullptr;
    }
    const RuntimeClassInfo* classInfo = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    if (scriptComponent != nullptr && IsSubclassOf(klass, scriptComponent))
    {
        // A script is added as the engine's script component carrying it.
        scriptClass = klass;
        classInfo = FindClassByName("MonoBehaviour", 0);
    }
    else
    {
        classInfo = FindClassByName(ClassName(klass), 0);
        if (classInfo == nullptr)
        {
            const core::string message =
                PrintfToString("AddComponent asking for \"%s\" which is not a Velto engine type.", ClassName(klass));
            EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, gameObjectID);
            return nullptr;
        }
    }

    core::string error;
    Velto::Component* component = AddCheckedComponent(gameObject, classInfo, scriptClass, error);
    if (component != nullptr)
        return component;
    if (!error.empty())
    {
        // The addition may have run scripts that destroyed the game object.
        const InstanceID logID = ResolveInstanceID(gameObjectID) != nullptr ? gameObjectID : 0;
        EngineLog(error.c_str(), 0, __FILE__, __LINE__, kLogModeLog, logID);
    }
    return nullptr;
}

void RegisterComponentAdditionServices()
{
    SetAddComponentWithoutChecksHook(&AddComponentWithoutChecksService);
}

void UnregisterComponentAdditionServices()
{
    SetAddComponentWithoutChecksHook(nullptr);
    s_AddComponentHook = nullptr;
}
