/*
 * Carries out immediate destruction of engine objects under a set of rules that can refuse a
 * request and log why. DestroyObjectWithRules sorts a request into component, game object or other
 * object. A component is deactivated, told of its end, taken off its owner and deleted, while a
 * game object goes with its whole hierarchy in one deletion batch. The hierarchy path works in two
 * passes that share the being-destroyed mark: the first marks and counts, the second collects what
 * was marked. Scripts can run in the middle of this, so instance IDs are kept and resolved again
 * instead of trusting old pointers. Other modules reach these functions through service slots and
 * a rules table, filled at startup and emptied at shutdown.
 */
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <chrono>
#include <cstdio>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/services/ActiveObjectMessages.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentRequirements.h"
#include "Runtime/services/UnusedAssetMarking.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Bit tested only when UnloadAllSceneObjects builds its list. It does not shield a child whose
// parent hierarchy is destroyed, because the hierarchy passes do not look at it.
constexpr uint32_t kDestructionHideFlagDontUnload = 4;
// Bit that makes CheckObjectMayBeDestroyed log an error and return false.
constexpr uint32_t kDestructionHideFlagLocked = 64;
const char kDestroyedTwiceMessage[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivatingMessage[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// What a scene load and the unused-asset pass ask of this module.
class EngineObjectService final : public IEngineObjectService
{
public:
    // The leading :: picks the global function; without it the member would call itself without
    // end. The same holds for the other forwarding methods here that share a name with a global
    // function.
    void UnloadAllSceneObjects() override { ::UnloadAllSceneObjects(); }
    void SendLevelWasLoaded(int32_t buildIndex) override
    {
        MessageData data;
        data.m_ParameterClass = kOnLevelWasLoaded.GetParameterClass();
        data.m_Int = buildIndex;
        SendMessageToActiveGameObjects(kOnLevelWasLoaded, data);
    }
    bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) override
    {
        ::DeleteObjectsByInstanceID(instanceIDs, count);
        // The result is constant and says nothing about how many of the IDs still named a live
        // object.
        return true;
    }
    void MarkScriptReferences(UnusedAssetMarker& marker) override { MarkScriptReferencesForUnusedAssets(marker); }
};
EngineObjectService s_EngineObjectService;

void LogDestructionError(const char* message, InstanceID instanceID)
{
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

bool ImmediateDestroyForbidden()
{
    return (GetCallbackRestrictions() & kCallbackRestrictionNoImmediateDestroy) != 0;
}

// The pointer is only compared, never dereferenced, so it may already be dangling. The ID has to
// be read while the object is still known to exist; a destroyed object's ID no longer resolves to
// that pointer.
bool IsStillAlive(InstanceID instanceID, const Object* object)
{
    return ResolveInstanceID(instanceID) == object;
}

// The refusals come first and leave the component untouched; from the deactivation onward the
// destruction is under way. Each refusal logs one error and returns without telling the caller.
void DestroyComponentWithRules(Velto::Component& component, bool skipDependencyCheck)
{
    if (const MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
        behaviour != nullptr && behaviour->IsDestroying())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    // A component without an owner has no dependents, activation state or component list to
    // respect, so the checks below, including the callback restriction, do not apply to it.
    if (gameObject == nullptr)
    {
        component.WillDestroy();
        DestroyObject(&component);
        return;
    }
    // Copied now because the component may be gone by the time the ID is needed for the checks
    // after the script calls.
    const InstanceID componentID = component.GetInstanceID();
    if (ImmediateDestroyForbidden())
    {
        LogDestructionError("Destroying components immediately is not permitted during physics trigger/contact, "
                            "animation event callbacks or OnValidate. You must use Destroy instead.",
                            componentID);
        return;
    }
    // The owner's deletion batch already covers its components; deleting one here as well would
    // free it twice.
    if (gameObject->IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if (gameObject->IsActivationPassRunning())
    {
        LogDestructionError("Cannot destroy Component while GameObject is being activated or deactivated.",
                            gameObject->GetInstanceID());
        return;
    }
    // Skipping leaves out only the test for other components that need this one. The callback,
    // activation and transform refusals hold either way.
    if (!skipDependencyCheck)
    {
        core::string error(kMemTempAlloc);
        if (!CanRemoveComponent(component, &error))
        {
            LogDestructionError(error.c_str(), componentID);
            return;
        }
    }
    const RuntimeClassInfo* classInfo = component.GetClassInfo();
    // Wider than the test in CanRemoveComponent, which matches the exact Transform class: this one
    // also catches derived classes, and it still runs when the dependency check is skipped.
    if (IsDerivedFrom(classInfo->GetTypeIndex(), Transform::GetClassInfoStatic()))
    {
        const core::string message = PrintfToString(
            "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the "
            "game object instead. Destroying the %s component is not allowed.",
            classInfo->GetName(), gameObject->GetName(), classInfo->GetName());
        LogDestructionError(message.c_str(), componentID);
        return;
    }
    // Both steps below reach scripts, which may destroy the component first.
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(1);
        if (!IsStillAlive(componentID, &component))
            return;
    }
    component.WillDestroy();
    if (!IsStillAlive(componentID, &component))
        return;
    // Owner and index are looked up only now, since scripts run by the two steps above may have
    // added or removed components and shifted the positions. An index found earlier could remove
    // the wrong component.
    GameObject* owner = component.GetGameObject();
    const int32_t index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index < 0)
        LogDestructionError("Component Removing internal failure", 0);
    else
        owner->RemoveComponentAtIndex(static_cast<size_t>(index));
    DestroyObject(&component);
}

void DestroyGameObjectWithRules(GameObject& gameObject)
{
    const InstanceID id = gameObject.GetInstanceID();
    if (ImmediateDestroyForbidden())
    {
        LogDestructionError("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                            "animation event callbacks or OnValidate. You must use Destroy instead.",
                            id);
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        LogDestructionError(kDestroyedTwiceMessage, 0);
        return;
    }
    if (gameObject.IsActivationPassRunning())
    {
        LogDestructionError(kGameObjectActivatingMessage, id);
        return;
    }
    // Destroying the child takes it out of its parent's child list, which must not change while
    // the parent is walking that list to activate or deactivate its children. Only the direct
    // parent is examined.
    const Transform* transform = gameObject.GetTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
    if (parentObject != nullptr &&
        (parentObject->GetActivationState() & (kActivatingWalkingChildren | kDeactivatingWalkingChildren)) != 0)
    {
        LogDestructionError("Cannot destroy GameObject while it's parent is being activated or deactivated.", id);
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

// Marks the game object and its descendants as being destroyed, depth first,
// and counts them with their components. A game object whose activation is in
// progress is reported and left out with its subtree.
void MarkHierarchyDestroying(GameObject& gameObject, int32_t& count)
{
    if (gameObject.IsActivationPassRunning())
    {
        LogDestructionError(kGameObjectActivatingMessage, gameObject.GetInstanceID());
        return;
    }
    // This mark is what CollectHierarchyForDeletion later reads to tell which children belong to
    // the destruction.
    gameObject.MarkBeingDestroyed();
    // The extra one is the game object itself. A root with three components and one child with two
    // gives 4 + 3 = 7.
    count += static_cast<int32_t>(gameObject.GetComponentCount()) + 1;
    if (const Transform* transform = gameObject.GetTransform())
    {
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        {
            if (GameObject* child = transform->GetChild(i)->GetGameObject())
                MarkHierarchyDestroying(*child, count);
        }
    }
}

// Children first, in child order; then each component and last the game
// object. A descendant left out of the destruction (its activation is in
// progress) moves to the scene root, so it never hangs under a freed parent.
void CollectHierarchyForDeletion(GameObject& gameObject, DeletionBatch& batch)
{
    if (Transform* transform = gameObject.GetTransform())
    {
        // Children that move to the root leave the list: walk a copy.
        dynamic_array<Transform*> children(kMemTempAlloc);
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            children.PushBack(transform->GetChild(i));
        for (Transform* child : children)
        {
            GameObject* childObject = child->GetGameObject();
            if (childObject == nullptr)
                continue;
            // An unmarked child was left out by MarkHierarchyDestroying, so neither it nor its
            // descendants were counted, and they must not enter the batch.
            if (!childObject->IsBeingDestroyed())
            {
                LogDestructionError(kGameObjectActivatingMessage, childObject->GetInstanceID());
                child->SetParent(nullptr, kTransformWorldPositionStays);
                continue;
            }
            CollectHierarchyForDeletion(*childObject, batch);
        }
    }
    // The result is not used here: a locked object is reported, yet it still goes into the batch
    // with the rest of its hierarchy.
    CheckObjectMayBeDestroyed(&gameObject);
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        CheckObjectMayBeDestroyed(component);
        AddToDeletionBatch(component, batch);
    }
    AddToDeletionBatch(&gameObject, batch);
}

bool ScriptMayDestroyObject(Object* object)
{
    return CheckObjectMayBeDestroyed(object);
}

// Passes false, so a script cannot remove a component that another one on the same game object
// requires.
void ScriptDestroyObjectImmediate(Object* object)
{
    DestroyObjectWithRules(object, false);
}

void RegisterDestructionAtStartup(void*)
{
    RegisterObjectDestructionServices();
}

void UnregisterDestructionAtShutdown(void*)
{
    UnregisterObjectDestructionServices();
}

// Only the initialiser matters: it hands the two functions to the runtime's startup and shutdown
// list before either is called. The value itself is never read.
[[maybe_unused]] const int s_DestructionRegistered =
    RuntimeInitRegistration(0, &RegisterDestructionAtStartup, &UnregisterDestructionAtShutdown, 0, nullptr);
} // namespace

// Null is accepted and ignored. Components and game objects are tested first because they have
// their own rules; whatever remains is deleted directly unless it is an asset bundle.
void DestroyObjectWithRules(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (Velto::Component* component = ObjectCast<Velto::Component>(object))
    {
        DestroyComponentWithRules(*component, skipDependencyCheck);
        return;
    }
    if (GameObject* gameObject = ObjectCast<GameObject>(object))
    {
        DestroyGameObjectWithRules(*gameObject);
        return;
    }
    // The class is looked up by name at each call. When no such class is registered the result is
    // null and the bundle test is passed over.
    const RuntimeClassInfo* bundleClass = FindClassByName("AssetBundle", 0);
    if (bundleClass != nullptr && IsDerivedFrom(object->GetClassInfo()->GetTypeIndex(), bundleClass))
    {
        LogDestructionError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                            "destroy an AssetBundle.",
                            object->GetInstanceID());
        return;
    }
    DestroyObject(object);
}

// Decides whether the other components on the game object can do without this one. The error
// pointer may be null. When the component has no owner or is not in its owner's list, the result
// is false and the error text is left as it was.
bool CanRemoveComponent(const Velto::Component& component, core::string* error)
{
    const GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const RuntimeClassInfo* classInfo = component.GetClassInfo();
    if (classInfo == Transform::GetClassInfoStatic())
    {
        if (error != nullptr)
            *error =
                PrintfToString("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                               "please call 'Destroy' on the game object instead. Destroying the transform "
                               "component is not allowed.",
                               gameObject->GetName());
        return false;
    }

    const MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
    // Scripts are told apart by their script class, because different scripts can share the same
    // engine class. A script whose class is null never counts as the same kind as another.
    const ScriptingClassPtr scriptClass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
    core::string dependents(kMemTempAlloc);
    // The loop also meets the component being removed, so a count of one means it is the last of
    // its kind.
    int32_t sameKind = 0;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const Velto::Component* other = gameObject->GetComponentAtIndex(i);
        const RuntimeClassInfo* otherClass = other->GetClassInfo();
        if (const ComponentClassList* required = FindRequiredComponentClasses(otherClass))
        {
            for (const RuntimeClassInfo* requiredClass : *required)
            {
                // Exact match: a requirement for a base class is not recorded against a component
                // of a derived class. The break names a dependent once even if its list repeats
                // the class, though two dependents of one class are both named.
                if (requiredClass == classInfo)
                {
                    if (!dependents.empty())
                        dependents += ", ";
                    dependents += otherClass->GetName();
                    break;
                }
            }
        }
        if (behaviour != nullptr)
        {
            const MonoBehaviour* otherBehaviour = ObjectCast<MonoBehaviour>(other);
            if (otherBehaviour != nullptr && scriptClass != nullptr && otherBehaviour->GetScriptClass() == scriptClass)
                ++sameKind;
        }
        else if (otherClass == classInfo)
        {
            ++sameKind;
        }
    }
    // With two components of class A and one B that requires A, dependents is "B" and sameKind is
    // 2, so one A may go. Asking again for the remaining A gives sameKind 1 and the refusal "Can't
    // remove A because B depends on it".
    if (dependents.empty() || sameKind >= 2)
    {
        // Cleared on success so that a reused string does not keep the text of an earlier refusal.
        if (error != nullptr)
            *error = "";
        return true;
    }
    if (error != nullptr)
    {
        core::string name(kMemTempAlloc);
        if (behaviour != nullptr && scriptClass != nullptr)
        {
            name = ClassName(scriptClass);
            name += " (Script)";
        }
        else
        {
            name = classInfo->GetName();
        }
        *error = PrintfToString("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str());
    }
    return false;
}

// Null counts as allowed, so callers must handle a null object themselves.
bool CheckObjectMayBeDestroyed(const Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kDestructionHideFlagLocked) == 0)
        return true;
    const core::string message =
        PrintfToString("Destroying object \"%s\" is not allowed at this time.", object->GetName());
    LogDestructionError(message.c_str(), object->GetInstanceID());
    return false;
}

// The order matters: deactivate while nothing is marked yet, mark and count, detach from the
// parent, then collect and delete. Callers check the callback and activation rules beforehand;
// DestroyGameObjectWithRules does so.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(kDeactivateForDestroy);
    int32_t count = 0;
    MarkHierarchyDestroying(gameObject, count);
    // Detached before deletion so that the parent's child list does not keep a pointer to a freed
    // transform.
    if (Transform* transform = gameObject.GetTransform())
        transform->RemoveFromParent();
    // Zero means the root itself was in an activation pass: nothing was marked, so there is
    // nothing to collect.
    if (count == 0)
        return;
    DeletionBatch batch;
    BeginDeletionBatch(batch, count);
    CollectHierarchyForDeletion(gameObject, batch);
    CommitDeletionBatch(batch);
}

void UnloadAllSceneObjects()
{
    // The device's geometry jobs may still read the objects' meshes.
    WaitForGeometryJobsOnCurrentDevice();
    const auto start = std::chrono::steady_clock::now();

    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassInfoStatic(), gameObjects, false);
    // IDs are kept instead of pointers because destroying one root also frees its descendants,
    // which may come later in the list. The pointers gathered above are not used once destruction
    // begins.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const Object* object : gameObjects)
    {
        if (!object->IsPersistent() && (object->GetHideFlags() & kDestructionHideFlagDontUnload) == 0)
            ids.PushBack(object->GetInstanceID());
    }
    // Roots first, so that each hierarchy goes as one batch. For a root R with children A and B
    // listed as A, R, B: A is skipped because it has a parent, R takes all three, and B no longer
    // resolves.
    for (InstanceID id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(ResolveInstanceID(id));
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (gameObject != nullptr && (transform == nullptr || transform->GetParent() == nullptr))
            DestroyObjectWithRules(gameObject, false);
    }
    // Catches what the first pass left, such as a listed child under a parent that is persistent
    // or carries the don't-unload bit and so was never listed itself.
    for (InstanceID id : ids)
    {
        if (Object* object = ResolveInstanceID(id))
            DestroyObjectWithRules(object, false);
    }

    // The scenes are unloaded after their objects, and the callback follows both, so its listeners
    // run when the old level's objects have been dealt with.
    if (RuntimeSceneManager* scenes = RuntimeSceneManagerInstance())
        scenes->UnloadAllScenes();
    GetEngineCallbacks().LevelUnloaded.Invoke();
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ConsolePrintf("UnloadTime: %f ms\n", milliseconds);
}

namespace
{
class DestroyObjectWithRulesService final : public IDestroyObjectWithRulesService
{
public:
    // The flag arrives in DestroyObjectWithRules as skipDependencyCheck: true drops only the
    // required-component test, and destruction is still refused inside callbacks that forbid it.
    void DestroyObjectWithRules(Object* object, bool skipRestrictionCheck) override
    {
        ::DestroyObjectWithRules(object, skipRestrictionCheck);
    }
};
DestroyObjectWithRulesService s_DestroyObjectWithRulesService;
} // namespace

void RegisterObjectDestructionServices()
{
    DestroyObjectWithRulesServiceSlot().Register(&s_DestroyObjectWithRulesService);
    // Scripts' immediate destruction takes the same rules as the delayed one:
    // refused inside callbacks that forbid it, the component taken off its
    // game object, a game object destroyed with its hierarchy.
    ObjectDestructionRules rules;
    rules.mayDestroy = &ScriptMayDestroyObject;
    rules.destroyImmediate = &ScriptDestroyObjectImmediate;
    SetObjectDestructionRules(&rules);
    EngineObjectServiceSlot().Register(&s_EngineObjectService);
}

// Withdraws the same three registrations, passing the same service objects that were registered; a
// null pointer takes the destruction rules away.
void UnregisterObjectDestructionServices()
{
    DestroyObjectWithRulesServiceSlot().Unregister(&s_DestroyObjectWithRulesService);
    SetObjectDestructionRules(nullptr);
    EngineObjectServiceSlot().Unregister(&s_EngineObjectService);
}
