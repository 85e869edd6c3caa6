#include "Runtime/services/ComponentAddition.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/services/ComponentRequirements.h"
#include "Runtime/transform/Transform.h"

namespace
{
AddComponentFunction s_AddComponentHook = nullptr;

// The same object still registered under the ID saved before a step that may
// run scripts (looked up without loading).
bool ComponentStillAlive(InstanceID id, const Velto::Component* component)
{
    return FindInstanceIDInMemory(id) == component;
}

Velto::Component* AddComponentWithoutChecksService(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    Velto::Component* component = ProduceComponent(classInfo, nullptr);
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->AfterResetOnAdd();
    component->OnLoaded(kLoadModeInstantiated);
    return component;
}

class ComponentAdditionService final : public IAddComponentWithoutChecksService
{
public:
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return AddComponentWithoutChecksService(gameObject, classInfo);
    }
};
ComponentAdditionService s_ComponentAdditionService;

Velto::Component* AddCheckedComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                      ScriptingClassPtr scriptClass, core::string& error)
{
    if (s_AddComponentHook != nullptr)
        return s_AddComponentHook(gameObject, classInfo, scriptClass, &error);
    return AddComponent(gameObject, classInfo, scriptClass, &error);
}

void WriteAdditionError(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
}

const RuntimeClassInfo* ScriptComponentEngineClass()
{
    return FindClassByName("MonoBehaviour", 0);
}

bool IsScriptComponentClass(const RuntimeClassInfo* classInfo)
{
    const RuntimeClassInfo* scriptComponent = ScriptComponentEngineClass();
    return scriptComponent != nullptr && classInfo == scriptComponent;
}

// The first loaded script whose class is the class; none is allowed.
MonoScript* FindLoadedScriptOfClass(ScriptingClassPtr klass)
{
    const MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr || klass == nullptr)
        return nullptr;
    return FindScriptByClass(manager->GetScripts(), klass);
}

// The managed class that stands for a component: its script class for a
// script component, else the one the script manager keeps for its engine class.
ScriptingClassPtr ManagedClassOfComponent(const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass)
{
    if (scriptClass != nullptr)
        return scriptClass;
    const MonoManager* manager = MonoManagerInstance();
    return manager != nullptr ? manager->ScriptClassOfEngineClass(classInfo) : nullptr;
}

bool ManagedClassSatisfies(ScriptingClassPtr klass, ScriptingClassPtr wanted)
{
    return klass != nullptr && (klass == wanted || IsSubclassOf(klass, wanted));
}

// A required script type is met by a pending class or an existing component.
bool ScriptRequirementIsMet(const GameObject& gameObject, const PendingComponentList& pending, ScriptingClassPtr wanted)
{
    for (const PendingComponent& entry : pending)
    {
        if (ManagedClassSatisfies(ManagedClassOfComponent(entry.classInfo, entry.scriptClass), wanted))
            return true;
    }
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        const MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(component);
        const ScriptingClassPtr klass = behaviour != nullptr
                                            ? behaviour->GetScriptClass()
                                            : ManagedClassOfComponent(component->GetClassInfo(), nullptr);
        if (ManagedClassSatisfies(klass, wanted))
            return true;
    }
    return false;
}

// The refusal of a script that cannot be a component, by its cache's kind.
core::string InvalidScriptMessage(const MonoScript& script, int32_t status)
{
    const char* name = script.GetName();
    if (status == kScriptTypeMissingClass)
        return PrintfToString(
            "Can't add script behaviour %s. The scripts file name does not match the name of the class "
            "defined in the script!",
            name);
    if (script.IsEditorScript())
        return PrintfToString("Can't add script behaviour %s because it is an editor script. To attach a script it "
                              "needs to be outside the 'Editor' folder.",
                              name);
    if (status == kScriptTypeInterface)
        return PrintfToString("Can't add script behaviour %s. The script can't be an interface!", name);
    if (status == kScriptTypeAbstract)
        return PrintfToString("Can't add script behaviour %s. The script class can't be abstract!", name);
    if (status == kScriptTypeNotInitialized)
        return PrintfToString("Script %s has not finished compilation yet. Please wait until compilation of the script "
                              "has finished and try again.",
                              name);
    if (status == kScriptTypeGeneric)
        return PrintfToString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
    return PrintfToString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
}

// The script type's parent class that may appear only once, or null.
ScriptingClassPtr ParentClassDisallowingMultiple(ScriptingClassPtr scriptClass)
{
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    if (scriptClass == nullptr || core == nullptr || !core->attributeHelperGetParentTypeDisallowingMultipleInclusion)
        return nullptr;
    ScriptCall call;
    call.InitStatic(core->attributeHelperGetParentTypeDisallowingMultipleInclusion.method);
    call.PushObject(SystemTypeOfClass(scriptClass));
    ScriptingObjectPtr type = call.Run();
    return type != nullptr ? ClassFromSystemType(type) : nullptr;
}

bool IsEngineNamespace(const char* nameSpace)
{
    return nameSpace != nullptr &&
           (CompareStringsIgnoreCase(nameSpace, "VeltoEngine") == 0 || StringStartsWith(nameSpace, "VeltoEngine."));
}

// The script's required types, each added when nothing on the object or in
// the request already stands for it.
bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, PendingComponentList& toAdd,
                               PendingComponentList& pending, core::string* error)
{
    ScriptingArrayPtr types = GetRequiredTypesOfScriptClass(scriptClass);
    const int32_t count = types != nullptr ? ScriptArrayLength(types) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr type =
            *static_cast<ScriptingObjectPtr*>(ArrayElementAddress(types, static_cast<uintptr_t>(i), sizeof(void*)));
        ScriptingClassPtr wanted = type != nullptr ? ClassFromSystemType(type) : nullptr;
        if (wanted == nullptr || ScriptRequirementIsMet(gameObject, pending, wanted))
            continue;

        const RuntimeClassInfo* requiredClass = nullptr;
        ScriptingClassPtr requiredScript = nullptr;
        const RuntimeClassInfo* engineClass =
            IsEngineNamespace(ClassNamespace(wanted)) ? FindClassByName(ClassName(wanted), 0) : nullptr;
        if (engineClass != nullptr &&
            IsDerivedFrom(engineClass->GetTypeIndex(), Velto::Component::GetClassInfoStatic()))
        {
            requiredClass = engineClass;
        }
        else
        {
            // A script type without a loaded script cannot be added: skipped.
            if (FindLoadedScriptOfClass(wanted) == nullptr)
                continue;
            requiredClass = ScriptComponentEngineClass();
            requiredScript = wanted;
        }
        if (!CheckRequiredClassIsConcrete(gameObject, requiredClass, error) ||
            !CollectComponentsToAdd(gameObject, requiredClass, requiredScript, toAdd, pending, error))
            return false;
    }
    return true;
}

void RegisterComponentAdditionAtStartup(void*)
{
    RegisterComponentAdditionServices();
}

void UnregisterComponentAdditionAtShutdown(void*)
{
    UnregisterComponentAdditionServices();
}

[[maybe_unused]] const int s_ComponentAdditionRegistered =
    RuntimeInitRegistration(0, &RegisterComponentAdditionAtStartup, &UnregisterComponentAdditionAtShutdown, 0, nullptr);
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

Velto::Component* AddComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass,
                               core::string* error)
{
    if (classInfo == nullptr)
        return nullptr;
    PendingComponentList pending(kMemTempAlloc);
    PendingComponentList toAdd(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, classInfo, scriptClass, toAdd, pending, error) || toAdd.empty())
        return nullptr;

    // Each creation may run script code (Reset, OnDidAddComponent): the list
    // is ours, but the game object is looked up again before every step.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    Velto::Component* last = nullptr;
    for (const PendingComponent& entry : toAdd)
    {
        GameObject* target = ObjectCast<GameObject>(ResolveInstanceID(gameObjectID));
        if (target == nullptr)
            return nullptr;
        MonoScript* script = entry.scriptClass != nullptr ? FindLoadedScriptOfClass(entry.scriptClass) : nullptr;
        core::string stepError(kMemTempAlloc);
        last = AddComponentUnchecked(*target, entry.classInfo, entry.scriptClass, script,
                                     error != nullptr ? &stepError : nullptr);
        if (error != nullptr && !stepError.empty())
            *error += stepError;
    }
    return last;
}

bool CollectComponentsToAdd(GameObject& gameObject, const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass,
                            PendingComponentList& toAdd, PendingComponentList& pending, core::string* error)
{
    const char* className = classInfo->GetName();
    const char* objectName = gameObject.GetName();
    if (gameObject.IsBeingDestroyed())
    {
        WriteAdditionError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!IsDerivedFrom(classInfo->GetTypeIndex(), Velto::Component::GetClassInfoStatic()))
    {
        WriteAdditionError(
            error, PrintfToString("Can't add component because '%s' is not derived from Component.", className));
        return false;
    }
    if (Velto::Component* existing = FindConflictingComponent(gameObject, classInfo))
    {
        WriteAdditionError(error, PrintfToString("Can't add component '%s' to %s because it conflicts with the "
                                                 "existing '%s' derived component!",
                                                 className, objectName, existing->GetClassInfo()->GetName()));
        return false;
    }
    const ComponentClassList* conflicts = FindConflictingComponentClasses(classInfo);
    if (!pending.empty() && conflicts != nullptr)
    {
        for (const PendingComponent& entry : pending)
        {
            for (const RuntimeClassInfo* conflict : *conflicts)
            {
                if (IsDerivedFrom(entry.classInfo->GetTypeIndex(), conflict))
                {
                    WriteAdditionError(error, PrintfToString("Can't add component '%s' to %s because it conflicts with "
                                                             "the '%s' derived component!",
                                                             className, objectName, conflict->GetName()));
                    return false;
                }
            }
        }
    }
    if (!AllowsAnotherComponent(gameObject, classInfo))
    {
        WriteAdditionError(error, PrintfToString("Can't add component '%s' to %s because such a component is already "
                                                 "added to the game object!",
                                                 className, objectName));
        return false;
    }
    constexpr uint32_t kHideFlagNotEditable = 8;
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagNotEditable) != 0)
    {
        WriteAdditionError(error,
                           PrintfToString("Can't add component '%s' to %s because the game object is a generated "
                                          "prefab and can only be modified through an AssetPostprocessor.",
                                          className, objectName));
        return false;
    }
    if (classInfo->IsAbstract())
    {
        WriteAdditionError(error, PrintfToString("Cannot add component of type '%s' because it is abstract. Add "
                                                 "component of type that is derived from '%s' instead.",
                                                 className, className));
        return false;
    }
    pending.PushBack(PendingComponent{classInfo, scriptClass});

    if (const ComponentClassList* required = FindRequiredComponentClasses(classInfo))
    {
        // Copied: the recursion below may grow the tables' lists it reads.
        const ComponentClassList requiredCopy(*required);
        for (const RuntimeClassInfo* requiredClass : requiredCopy)
        {
            if (gameObject.FindComponentOfType(requiredClass) != nullptr)
                continue;
            bool alreadyPending = false;
            for (const PendingComponent& entry : pending)
                alreadyPending = alreadyPending || IsDerivedFrom(entry.classInfo->GetTypeIndex(), requiredClass);
            if (alreadyPending)
                continue;
            if (!CheckRequiredClassIsConcrete(gameObject, requiredClass, error) ||
                !CollectComponentsToAdd(gameObject, requiredClass, nullptr, toAdd, pending, error))
                return false;
        }
    }

    if (!IsScriptComponentClass(classInfo))
    {
        toAdd.PushBack(PendingComponent{classInfo, scriptClass});
        return true;
    }

    if (MonoScript* script = FindLoadedScriptOfClass(scriptClass))
    {
        const MonoScriptCache* cache = script->GetScriptCache();
        const int32_t status = cache != nullptr ? cache->scriptType : kScriptTypeNotInitialized;
        if (status != kScriptTypeMonoBehaviour)
        {
            WriteAdditionError(error, InvalidScriptMessage(*script, status));
            return false;
        }
    }

    ScriptingClassPtr disallowing = nullptr;
    ScriptingClassPtr existingClass = nullptr;
    if (FindScriptComponentDisallowingMultiple(gameObject, scriptClass, &disallowing, &existingClass) != nullptr)
    {
        const char* newName = ClassName(scriptClass);
        if (disallowing == existingClass)
            WriteAdditionError(error, PrintfToString("Can't add '%s' to %s because a '%s' is already added to the game "
                                                     "object!",
                                                     newName, objectName, ClassName(existingClass)));
        else
            WriteAdditionError(error,
                               PrintfToString("Can't add '%s' to %s because a '%s' is already added to the game "
                                              "object!\nA GameObject can only contain one '%s' component.",
                                              newName, objectName, ClassName(existingClass), ClassName(disallowing)));
        return false;
    }

    if (!CollectScriptRequirements(gameObject, scriptClass, toAdd, pending, error))
        return false;
    toAdd.PushBack(PendingComponent{classInfo, scriptClass});
    return true;
}

Velto::Component* FindScriptComponentDisallowingMultiple(const GameObject& gameObject, ScriptingClassPtr scriptClass,
                                                         ScriptingClassPtr* disallowingClass,
                                                         ScriptingClassPtr* existingClass)
{
    ScriptingClassPtr parent = ParentClassDisallowingMultiple(scriptClass);
    if (parent == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        const MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(component);
        const ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        if (ManagedClassSatisfies(klass, parent))
        {
            if (disallowingClass != nullptr)
                *disallowingClass = parent;
            if (existingClass != nullptr)
                *existingClass = klass;
            return component;
        }
    }
    return nullptr;
}

void SetComponentScript(Velto::Component& component, ScriptingClassPtr scriptClass, MonoScript* script)
{
    MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
    if (behaviour == nullptr)
        return;
    if (script != nullptr)
        behaviour->SetScript(script->GetInstanceID());
    else if (scriptClass != nullptr)
        behaviour->SetScriptClass(scriptClass);
}

Velto::Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                        ScriptingClassPtr scriptClass, MonoScript* script, core::string* error)
{
    if (classInfo == nullptr)
        return nullptr;
    const RuntimeClassInfo* transformClass = Transform::GetClassInfoStatic();
    if (classInfo == transformClass && gameObject.FindComponentOfExactType(transformClass) != nullptr)
    {
        WriteAdditionError(
            error, PrintfToString("Can't add a %s component because one is already added.", transformClass->GetName()));
        return nullptr;
    }
    Velto::Component* component = ProduceComponent(classInfo, error);
    if (component == nullptr)
        return nullptr;
    // Every step below may reach scripts (Awake, OnEnable, messages), which may
    // destroy the new component: it is looked up again by this ID after each.
    const InstanceID componentID = component->GetInstanceID();

    if (IsDerivedFrom(classInfo->GetTypeIndex(), transformClass))
    {
        if (gameObject.FindComponentOfType(transformClass) != nullptr)
        {
            gameObject.ReplaceTransform(static_cast<Transform*>(component));
        }
        else
        {
            gameObject.InsertComponentAtFront(component);
            component->Reset();
            component->AfterResetOnAdd();
        }
    }
    else
    {
        gameObject.AddComponentInternal(component);
        if (!ComponentStillAlive(componentID, component))
            return nullptr;
        const RuntimeClassInfo* scriptComponentClass = ScriptComponentEngineClass();
        if (scriptComponentClass != nullptr && IsDerivedFrom(classInfo->GetTypeIndex(), scriptComponentClass))
        {
            SetComponentScript(*component, scriptClass, script);
            if (!ComponentStillAlive(componentID, component))
                return nullptr;
        }
        component->Reset();
        component->AfterResetOnAdd();
        if (!ComponentStillAlive(componentID, component))
            return nullptr;
    }

    if (GameObject* owner = component->GetGameObject())
    {
        MessageData data;
        data.m_ParameterClass = Velto::Component::GetClassInfoStatic();
        data.m_Pointer = component;
        owner->DispatchMessage(kOnDidAddComponent, data);
    }
    if (!ComponentStillAlive(componentID, component))
        return nullptr;
    component->OnLoaded(kLoadModeInstantiated);
    return ComponentStillAlive(componentID, component) ? component : nullptr;
}

Velto::Component* AddComponentByClassName(GameObject& gameObject, const char* className, core::string* error)
{
    if (className == nullptr)
        return nullptr;
    if (StringStartsWith(className, "VeltoEngine."))
        className += 12;
    const RuntimeClassInfo* engineClass = FindClassByName(className, 0);
    if (engineClass != nullptr && IsDerivedFrom(engineClass->GetTypeIndex(), Velto::Component::GetClassInfoStatic()))
        return AddComponent(gameObject, engineClass, nullptr, error);

    const MonoManager* manager = MonoManagerInstance();
    MonoScript* script = manager != nullptr ? FindScriptByClassName(manager->GetScripts(), className) : nullptr;
    if (script != nullptr && script->GetScriptClass() != nullptr)
        return AddComponent(gameObject, ScriptComponentEngineClass(), script->GetScriptClass(), error);

    if (engineClass != nullptr)
        WriteAdditionError(
            error, PrintfToString("Can't add component because '%s' is not derived from Component.", className));
    else
        WriteAdditionError(error, PrintfToString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

void AddComponentsByClassNames(GameObject& gameObject, std::initializer_list<const char*> classNames)
{
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    for (const char* className : classNames)
    {
        if (className == nullptr)
            break;
        GameObject* target = ObjectCast<GameObject>(ResolveInstanceID(gameObjectID));
        if (target == nullptr)
            return;
        core::string error(kMemTempAlloc);
        if (AddComponentByClassName(*target, className, &error) == nullptr)
            EngineLog(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, gameObjectID);
    }
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          std::initializer_list<const char*> classNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->OnLoaded(kLoadModeInstantiated);
    if (activate)
        gameObject->Activate();
    AddComponentsByClassNames(*gameObject, classNames);
    return ObjectCast<GameObject>(ResolveInstanceID(gameObject->GetInstanceID()));
}

GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->OnLoaded(kLoadModeInstantiated);
    gameObject->Activate();
    AddComponentsByClassNames(*gameObject, classNames);
    return ObjectCast<GameObject>(ResolveInstanceID(gameObject->GetInstanceID()));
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
    AddComponentWithoutChecksServiceSlot().Register(&s_ComponentAdditionService);
}

void UnregisterComponentAdditionServices()
{
    AddComponentWithoutChecksServiceSlot().Unregister(&s_ComponentAdditionService);
    s_AddComponentHook = nullptr;
}
