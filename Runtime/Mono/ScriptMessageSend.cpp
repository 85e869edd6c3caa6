/*
 * Delivers messages by method name to the script components of a game object, its ancestors or its
 * descendants, and schedules such calls for later. The upward and downward walks both deliver
 * through SendScriptMessage, one object at a time. Any receiver may destroy objects, so the walks
 * carry instance IDs across each send and look them up again. Delayed calls are identified by the
 * behaviour's ID, the ScriptMessageInvokeCall callback and, when given, the method name, which
 * scheduling, cancelling and querying must all pass alike.
 */
#include "Runtime/Mono/ScriptMessageSend.h"

#include <cstring>

#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/HierarchyComponent.h"

namespace
{
int32_t ScriptMessageInvokeCall(Object* object, void* userData)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // The delay may outlast the script instance; the call then does nothing.
    if (behaviour->HasLiveInstance())
        behaviour->CallMethodByName(static_cast<const char*>(userData));
    return 1;
}

void ScriptMessageInvokeNameCleanup(void* userData)
{
    // Frees the copy made in InvokeScriptMethod, so the memory label must be the same in both
    // places.
    VELTO_FREE(kMemScriptManager, userData);
}

int32_t ScriptMessageInvokeNameMatches(void* userData, void* matchData)
{
    // Compares text, because each scheduled call owns its own copy of the name and the pointers
    // would never be equal.
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(matchData)) == 0 ? 1 : 0;
}

void ScriptMessageCollectChildIDs(GameObject& gameObject, dynamic_array<InstanceID>& ids)
{
    HierarchyComponent* link = gameObject.GetHierarchyComponent();
    if (link == nullptr)
        return;
    for (size_t i = 0; i < link->GetChildLinkCount(); ++i)
        if (HierarchyComponent* child = link->GetChildLink(i))
            ids.PushBack(child->GetGameObjectInstanceID());
}
} // namespace

bool SendScriptMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    if (name == nullptr || !gameObject.IsActiveInHierarchy())
        return false;
    // While a batch of objects wakes up some of them are not awake yet: the
    // send still goes out, but the script is told it may miss them.
    if ((GetCallbackRestrictions() & kCallbackRestrictionObjectCreation) != 0)
        EngineLog("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, __FILE__, 287,
                  kLogModeWarning);
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    // The count is read again on every pass because a receiver can change the component list.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        // An exact class match, not a test for derived classes; it is what makes the cast below
        // valid.
        if (component->GetClassInfo() != MonoBehaviour::GetClassInfoStatic())
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
        if (!behaviour->HasLiveInstance())
            continue;
        ScriptingMethodPtr method = FindMethodByNameCached(behaviour->GetScriptClass(), name);
        if (method == nullptr)
            continue;
        // Means that a method was found, not that it succeeded.
        received = true;
        // From here the reference may be dangling. The check that follows uses the ID saved before
        // the loop and compares only the address, without touching the object.
        behaviour->CallWithArgumentAndStartCoroutine(method, argument);
        // A receiver may have destroyed the game object (and this loop's list).
        if (FindInstanceIDInMemory(gameObjectID) != &gameObject)
            return true;
    }
    return received;
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    bool received = false;
    InstanceID currentID = gameObject.GetInstanceID();
    while (currentID != 0)
    {
        Object* object = ResolveInstanceID(currentID);
        if (!IsDerivedFrom<GameObject>(object))
            break;
        GameObject& current = *static_cast<GameObject*>(object);
        HierarchyComponent* link = current.GetHierarchyComponent();
        HierarchyComponent* parent = link != nullptr ? link->GetParentLink() : nullptr;
        // Read before the send, since the receiver may destroy or move this object. The walk
        // therefore follows the parent it had beforehand, and 0 at the root ends it.
        const InstanceID parentID = parent != nullptr ? parent->GetGameObjectInstanceID() : 0;
        // An inactive object contributes false, but the walk still goes on to its parent. The
        // compound assignment always makes the call, even once received is true.
        received |= SendScriptMessage(current, name, argument);
        currentID = parentID;
    }
    return received;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument)
{
    // Every send may destroy this game object (and with it its children): it
    // is looked up again after each, and the walk ends once it is gone.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    // Depth first, parent before children: for A with children B and C, where B has child D, the
    // order is A, B, D, C.
    bool received = SendScriptMessage(gameObject, name, argument);
    if (FindInstanceIDInMemory(gameObjectID) != &gameObject)
        return received;
    dynamic_array<InstanceID> children(kMemTempAlloc);
    // A snapshot taken after the object's own send: children its receivers add are included, those
    // added during the loop are not. A child destroyed meanwhile is no longer found and is passed
    // over.
    ScriptMessageCollectChildIDs(gameObject, children);
    for (InstanceID id : children)
    {
        if (GameObject* child = ObjectCast<GameObject>(FindInstanceIDInMemory(id)))
            received |= BroadcastScriptMessage(*child, name, argument);
        if (FindInstanceIDInMemory(gameObjectID) != &gameObject)
            break;
    }
    return received;
}

void InvokeScriptMethod(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused too. 0 and 0.5
    // pass; 0.00001 itself and negative rates raise.
    if (!(repeatRate == 0.0f || repeatRate > 0.00001f))
        RaiseVeltoException("Invoke repeat rate has to be larger than 0.00001F)");
    DelayedCallManager* calls = DelayedCallManagerInstance();
    if (calls == nullptr || name == nullptr)
        return;
    const size_t length = std::strlen(name);
    // The call runs after this function returns, when the caller's text may be gone, so it gets
    // its own copy, terminator included. The cleanup function handed over with it frees that copy.
    char* copy = static_cast<char*>(VELTO_MALLOC(kMemScriptManager, length + 1));
    std::memcpy(copy, name, length + 1);
    calls->CallDelayed(&ScriptMessageInvokeCall, behaviour.GetInstanceID(), copy, &ScriptMessageInvokeNameCleanup,
                       kRunFixedStep | kRunFrame, delay, repeatRate);
}

void CancelInvoke(MonoBehaviour& behaviour, const char* name)
{
    DelayedCallManager* calls = DelayedCallManagerInstance();
    if (calls == nullptr)
        return;
    // Without a name no matcher is passed, so only the behaviour and the callback select the
    // calls.
    if (name == nullptr)
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ScriptMessageInvokeCall, nullptr, nullptr);
    else
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ScriptMessageInvokeCall, &ScriptMessageInvokeNameMatches,
                                 const_cast<char*>(name));
}

bool IsInvoking(MonoBehaviour& behaviour, const char* name)
{
    DelayedCallManager* calls = DelayedCallManagerInstance();
    if (calls == nullptr)
        return false;
    if (name == nullptr)
        return calls->HasDelayedCall(behaviour.GetInstanceID(), &ScriptMessageInvokeCall, nullptr, nullptr);
    // The cast merely fits the untyped parameter; the matcher only reads the name.
    return calls->HasDelayedCall(behaviour.GetInstanceID(), &ScriptMessageInvokeCall, &ScriptMessageInvokeNameMatches,
                                 const_cast<char*>(name));
}
