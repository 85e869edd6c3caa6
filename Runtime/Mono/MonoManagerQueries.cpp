// The object queries, destruction and unloading that MonoManager carries out
// for the scripting interface.
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
// FindAllObjectsOfType tests this bit (value 4) in the hide flags and leaves such objects out,
// except in mode 2.
constexpr uint32_t kHideFlagDontShow = 1u << 2;

// The class library's List`1: items, size and version after the header.
constexpr size_t kListItemsOffset = 16;
// The items reference takes the 8 bytes from 16 to 23, so the size follows at 24; the size is a
// 4-byte int, which puts the version at 28. The offsets hold for 64-bit pointers.
constexpr size_t kListSizeOffset = 24;
constexpr size_t kListVersionOffset = 28;

// Offsets count from the start of the object, header included. Nothing checks the class of the
// list or the type asked for, so the caller must pass a real List`1 and the type that belongs to
// the offset.
template <typename T>
T* ListField(ScriptingObjectPtr list, size_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(list) + offset);
}

// A script component whose script is a scriptable object's.
bool IsScriptableObjectBehaviour(const Velto::Component& component)
{
    // The class is compared for equality rather than derivation; a match is what makes the
    // static_cast below valid. A component without a cache gets kScriptTypeNotInitialized from
    // ScriptCacheScriptType and so counts as no scriptable object.
    if (component.GetClassInfo() != MonoBehaviour::GetClassInfoStatic())
        return false;
    const MonoScriptCache* cache = static_cast<const MonoBehaviour&>(component).GetScriptCache();
    return ScriptCacheScriptType(cache) == kScriptTypeScriptableObject;
}

bool IsActiveGameObject(GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// How a requested class is compared with a component. Script components share one engine class, so
// script classes and interfaces have to be decided on the managed class instead.
enum class SearchKind
{
    kEngineType,
    kScriptClass,
    kInterface,
};

// One search's fixed criteria, filled by SearchComponents and then passed unchanged through the
// collecting functions. engineClass is read for kEngineType and klass for the other two kinds; an
// engineClass left null matches nothing.
struct SearchMatcher
{
    SearchKind kind;
    ScriptingClassPtr klass;
    const RuntimeClassInfo* engineClass;
    const RuntimeClassInfo* monoBehaviour;
    const MonoManager* manager;

    bool Matches(Velto::Component* component) const
    {
        if (component == nullptr)
            return false;
        const bool isScriptComponent = monoBehaviour != nullptr && component->GetClassInfo() == monoBehaviour;
        switch (kind)
        {
        case SearchKind::kEngineType:
            return engineClass != nullptr && IsDerivedFrom(component->GetTypeIndex(), engineClass);
        case SearchKind::kScriptClass:
        {
            if (!isScriptComponent)
                return false;
            // The managed class of a script component is known only through its wrapper object, so
            // a component whose wrapper handle has no target cannot match.
            ScriptingObjectPtr wrapper =
                static_cast<ScriptingObjectPtr>(component->GetScriptWrapperHandle().GetTarget());
            return wrapper != nullptr && IsSubclassOf(RuntimeApiObjectGetClass(wrapper), klass);
        }
        case SearchKind::kInterface:
        {
            ScriptingClassPtr componentClass = nullptr;
            if (isScriptComponent)
            {
                ScriptingObjectPtr wrapper =
                    static_cast<ScriptingObjectPtr>(component->GetScriptWrapperHandle().GetTarget());
                componentClass = wrapper != nullptr ? RuntimeApiObjectGetClass(wrapper) : nullptr;
            }
            else
            {
                // An engine component needs no wrapper here: the manager maps its engine class to
                // the script class, and that class is asked whether it implements the interface.
                componentClass = manager->ScriptClassOfEngineClass(component->GetClassInfo());
            }
            return componentClass != nullptr && IsSubclassOf(componentClass, klass);
        }
        }
        return false;
    }
};

// The components a search found. Most searches (a raycast's filter walk, a
// control finding its graphic) find a handful: those stay in the inline slots,
// so a search in a steady frame allocates nothing; more spill into a
// temporary array.
class FoundComponents
{
public:
    // The first 16 components go to the inline slots and the later ones to the array. m_Count
    // counts both, so it is raised whichever branch ran.
    void PushBack(Velto::Component* component)
    {
        if (m_Count < kInline)
            m_Inline[m_Count] = component;
        else
            m_Spill.PushBack(component);
        ++m_Count;
    }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    Velto::Component* operator[](size_t index) const
    {
        // Index 15 reads the last inline slot and index 16 reads m_Spill[0]. The index must be
        // below size(), because the inline slots are not initialised.
        return index < kInline ? m_Inline[index] : m_Spill[index - kInline];
    }

private:
    static constexpr size_t kInline = 16;
    Velto::Component* m_Inline[kInline];
    size_t m_Count = 0;
    dynamic_array<Velto::Component*> m_Spill{kMemTempAlloc};
};

// Appends the matching components of one game object; false once a single
// result was found.
bool CollectFrom(GameObject& gameObject, const SearchMatcher& matcher, bool single, FoundComponents& out)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        if (!matcher.Matches(component))
            continue;
        out.PushBack(component);
        if (single)
            return false;
    }
    return true;
}

// Walks the subtree depth first: a child's own components come before those of its children, and
// siblings keep their order. A false result passes up through every level, so a single-result
// search stops at the first match.
bool CollectChildren(Transform& transform, const SearchMatcher& matcher, const ComponentSearch& search,
                     FoundComponents& out)
{
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform* child = transform.GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject == nullptr)
            continue;
        // A child and its whole subtree are entered only when its own flag is set.
        if (!search.includeInactive && !childObject->IsSelfActive())
            continue;
        if (!CollectFrom(*childObject, matcher, search.singleResult, out))
            return false;
        if (!CollectChildren(*child, matcher, search, out))
            return false;
    }
    return true;
}
} // namespace

// Filters in two stages. The engine class gathers the candidates, and the class of each wrapper
// then decides, since the engine class cannot tell one script class from another. Null means a bad
// type or a failed allocation; a search without matches gives an array of length 0.
ScriptingArrayPtr MonoManager::FindAllObjectsOfType(ScriptingObjectPtr type, int32_t mode)
{
    ScriptingClassPtr klass = ClassFromSystemType(type);
    if (klass == nullptr)
    {
        EngineLog("FindAllObjectsOfType: Invalid Type", 0, "", 801, kLogModeError);
        return nullptr;
    }
    const RuntimeClassInfo* engineClass = EngineClassOfScriptClass(klass);
    if (engineClass == nullptr)
    {
        const std::string message =
            std::string("FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is ") +
            ClassName(klass) + ".";
        EngineLog(message.c_str(), 0, "", 809, kLogModeError);
        return nullptr;
    }

    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(engineClass, objects, false);
    dynamic_array<ScriptingObjectPtr> kept(kMemTempAlloc);
    for (Object* object : objects)
    {
        // Mode 2 keeps hidden objects. Mode 1 drops them and also persistent and inactive objects;
        // any other mode drops the hidden ones alone.
        if (mode != 2 && (object->GetHideFlags() & kHideFlagDontShow) != 0)
            continue;
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            // The game object test comes first because a game object is asked for its own active
            // state, a component for that of its owner. Objects that are neither pass without an
            // activity test.
            if (GameObject* gameObject = ObjectCast<GameObject>(object))
            {
                if (!gameObject->IsActiveInHierarchy())
                    continue;
            }
            else if (Velto::Component* component = ObjectCast<Velto::Component>(object))
            {
                // A scriptable object has no game object to be active in.
                if (!IsScriptableObjectBehaviour(*component) && !IsActiveGameObject(component->GetGameObject()))
                    continue;
            }
        }
        ScriptingObjectPtr wrapper = ScriptWrapperOf(object);
        if (wrapper != nullptr && IsSubclassOf(RuntimeApiObjectGetClass(wrapper), klass))
            kept.PushBack(wrapper);
    }
    ScriptingArrayPtr array = NewScriptArray(klass, kept.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptArrayElement(array, i, kept[i]);
    return array;
}

// Picks a matcher for the type, collects components from the object alone, upwards or downwards,
// then delivers them as a single wrapper, a new array or the contents of the caller's list. In the
// list case the return value is null, on success as well.
ScriptingObjectPtr MonoManager::SearchComponents(const ComponentSearch& search)
{
    // Tested before the game object, so a null type raises even when there is no object to search.
    if (search.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    if (search.gameObject == nullptr)
        return nullptr;
    ScriptingClassPtr klass = ClassFromSystemType(search.type);
    if (klass == nullptr)
        RaiseArgumentException("Type cannot be null.");

    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    SearchMatcher matcher{SearchKind::kEngineType, klass, nullptr, GetMonoBehaviourEngineClass(), this};
    // Interfaces are sorted out first. MonoBehaviour itself is kept out of kScriptClass: asking
    // for it means any script component, which the engine class answers without looking at
    // wrappers. Without a class cache, anything but an interface is searched by engine class.
    if (ClassIsInterface(klass))
        matcher.kind = SearchKind::kInterface;
    else if (cache != nullptr && cache->monoBehaviour != nullptr && IsSubclassOf(klass, cache->monoBehaviour) &&
             klass != cache->monoBehaviour)
        matcher.kind = SearchKind::kScriptClass;
    else
        matcher.engineClass = EngineClassOfScriptClass(klass);

    FoundComponents found;
    GameObject& start = *search.gameObject;
    // The object's own components are searched whether it is active or not; includeInactive
    // matters for the two recursive directions.
    if (!search.recursive)
    {
        CollectFrom(start, matcher, search.singleResult, found);
    }
    else if (search.direction == 1)
    {
        Transform* transform = start.GetTransform();
        GameObject* current = &start;
        bool goOn = true;
        while (current != nullptr && goOn)
        {
            // An inactive object is passed over but does not end the climb, so an active ancestor
            // can still be found. Here the state in the hierarchy counts, while the downward
            // search looks at each child's own flag.
            if (search.includeInactive || current->IsActiveInHierarchy())
                goOn = CollectFrom(*current, matcher, search.singleResult, found);
            transform = transform != nullptr ? transform->GetParent() : nullptr;
            current = transform != nullptr ? transform->GetGameObject() : nullptr;
        }
    }
    else
    {
        // The start object is searched without an activity test. Below an inactive start, children
        // whose own flag is set are therefore still found even when includeInactive is false.
        if (CollectFrom(start, matcher, search.singleResult, found))
        {
            if (Transform* transform = start.GetTransform())
                CollectChildren(*transform, matcher, search, found);
        }
    }

    // Comes before the list and array handling, so a single-result search leaves resultList
    // untouched.
    if (search.singleResult)
        return found.empty() ? nullptr : ScriptWrapperOf(found[0]);

    const size_t count = found.size();
    if (search.resultList == nullptr)
    {
        // The caller chooses between an array of the searched type and one of Component; the
        // searched class also steps in when the Component class is not known.
        ScriptingClassPtr elementClass =
            search.useSearchTypeAsArrayType ? klass : (cache != nullptr ? cache->component : nullptr);
        if (elementClass == nullptr)
            elementClass = klass;
        ScriptingArrayPtr array = NewScriptArray(elementClass, count);
        if (array == nullptr)
            return nullptr;
        for (size_t i = 0; i < count; ++i)
            SetScriptArrayElement(array, i, ScriptWrapperOf(found[i]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }

    ScriptingObjectPtr list = search.resultList;
    ScriptingArrayPtr items = *ListField<ScriptingArrayPtr>(list, kListItemsOffset);
    // The list's array is reused when it is long enough, which spares an allocation in repeated
    // searches. Otherwise an array of exactly count elements replaces it.
    if (ScriptArrayLengthUnsigned(items) < count)
    {
        // The old array's element class is carried over because it is the list's own T, which may
        // differ from the searched class.
        ScriptingClassPtr elementClass =
            items != nullptr ? ClassElementClass(RuntimeApiObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(items)))
                             : klass;
        items = NewScriptArray(elementClass, count);
        if (items == nullptr)
            return nullptr;
        *ListField<ScriptingArrayPtr>(list, kListItemsOffset) = items;
    }
    const size_t length = ScriptArrayLengthUnsigned(items);
    // Slots past count are cleared so that the list keeps no old objects alive. With an array of 8
    // and 3 results, slots 0 to 2 are set, 3 to 7 become null and the size is 3.
    for (size_t i = 0; i < length; ++i)
        SetScriptArrayElement(items, i, i < count ? ScriptWrapperOf(found[i]) : nullptr);
    *ListField<int32_t>(list, kListSizeOffset) = static_cast<int32_t>(count);
    // List`1 enumerators compare this number, so raising it makes an enumeration already under way
    // notice that the contents changed.
    ++*ListField<int32_t>(list, kListVersionOffset);
    return nullptr;
}

// A shortcut for engine types, which the game object can look up directly without a matcher or a
// result collection. Script classes, interfaces, a null object and an unusable type go on to
// SearchComponents, which also raises the exception for a bad type.
ScriptingObjectPtr MonoManager::GetComponentFast(GameObject* gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = ClassFromSystemType(type);
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    const bool scriptClass = klass != nullptr && cache != nullptr && cache->monoBehaviour != nullptr &&
                             IsSubclassOf(klass, cache->monoBehaviour);
    if (gameObject != nullptr && klass != nullptr && !scriptClass && !ClassIsInterface(klass))
    {
        if (const RuntimeClassInfo* engineClass = EngineClassOfScriptClass(klass))
            return ScriptWrapperOf(gameObject->FindComponentOfType(engineClass));
    }
    ComponentSearch search;
    search.gameObject = gameObject;
    search.type = type;
    search.singleResult = true;
    search.includeInactive = true;
    return SearchComponents(search);
}

// With a delay of zero or less, the behaviours are disabled at once, before the destruction is
// queued through DestroyDelayed. With a positive delay nothing is disabled here.
void MonoManager::DestroyObjectDelayed(InstanceID instanceID, float delay)
{
    if (!PlayStateActive())
    {
        EngineLog("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                  "really want to destroy something in edit mode. Since this will destroy objects permanently.",
                  0, "", 425, kLogModeError);
        return;
    }
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        if (Behaviour* behaviour = ObjectCast<Behaviour>(object))
        {
            behaviour->SetEnabled(false);
        }
        else if (GameObject* gameObject = ObjectCast<GameObject>(object))
        {
            // Gather first: disabling runs script code that may change the
            // hierarchy or destroy what was gathered.
            dynamic_array<InstanceID> behaviours(kMemTempAlloc);
            // Stores instance ids instead of pointers, so an entry destroyed by an earlier
            // callback can be recognised when its turn comes.
            auto gather = [&behaviours](GameObject& owner)
            {
                for (size_t i = 0; i < owner.GetComponentCount(); ++i)
                {
                    Velto::Component* component = owner.GetComponentAtIndex(i);
                    if (IsDerivedFrom<Behaviour>(component))
                        behaviours.PushBack(component->GetInstanceID());
                }
            };
            gather(*gameObject);
            if (Transform* transform = gameObject->GetTransform())
            {
                for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
                {
                    GameObject* child = transform->GetChild(i)->GetGameObject();
                    if (child != nullptr)
                        gather(*child);
                }
            }
            for (InstanceID id : behaviours)
            {
                // Each id is resolved again right before use, because the SetEnabled call of a
                // previous entry may have run script code that destroyed this one.
                if (Behaviour* gathered = ObjectCast<Behaviour>(ResolveInstanceID(id)))
                    gathered->SetEnabled(false);
            }
        }
        // Disabling may have destroyed the object itself, which would leave the earlier pointer
        // dangling. It is looked up again by id, and if it is gone nothing is left to do.
        object = ResolveInstanceID(instanceID);
        if (object == nullptr)
            return;
    }
    if (ObjectDestructionAllowed(object))
        DestroyDelayed(object, delay);
}

// Unlike DestroyObjectDelayed, this does not ask for the play state, so it also works in edit
// mode. Null and objects that may not be destroyed are ignored here without a message.
void MonoManager::DestroyObjectImmediate(Object* object)
{
    if (object == nullptr || !ObjectDestructionAllowed(object))
        return;
    DestroyObjectByRules(object);
}

// Frees the loaded object but not its asset. Each refusal logs an error with the object's id and
// leaves the object alone.
void MonoManager::UnloadAsset(Object* object)
{
    if (object == nullptr)
        return;
    // An object without a file behind it could not be loaded again, so deleting it here would lose
    // it for good.
    if (!object->IsPersistent())
    {
        EngineLog("UnloadAsset can only be used on assets;", 0, "", 394, kLogModeError, object->GetInstanceID());
        return;
    }
    // The class is looked up by name and may be absent or have no type index yet. In both cases
    // the object counts as no asset bundle, and the derivation test is not run with an invalid
    // index.
    const RuntimeClassInfo* assetBundle = FindClassByName("AssetBundle", 0);
    const bool isAssetBundle = assetBundle != nullptr && assetBundle->GetTypeIndex() != kUnassignedTypeIndex &&
                               IsDerivedFrom(object->GetTypeIndex(), assetBundle);
    // Of the components only a scriptable object is an asset of its own.
    Velto::Component* component = ObjectCast<Velto::Component>(object);
    if (IsDerivedFrom<GameObject>(object) || isAssetBundle ||
        (component != nullptr && !IsScriptableObjectBehaviour(*component)))
    {
        EngineLog("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                  "Components or AssetBundles",
                  0, "", 401, kLogModeError, object->GetInstanceID());
        return;
    }
    // The file binding stays: the asset loads again on its next use.
    DeleteObject(object);
}
