/*
 * Answers lookups over game objects and their components by walking the lists and links the engine
 * already keeps; nothing is cached, so each call pays for a fresh walk. Native classes are matched
 * through runtime class info, with a shared helper that returns the first match in component
 * order, while scripts are matched through the scripting backend's classes. Functions that take a
 * plain Object first find out whether it is a game object or a component. A miss is reported as
 * null or an empty string and is not logged. Returned pointers belong to the scene, not to the
 * caller.
 */
#include "Runtime/services/SceneSearches.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr int32_t kSceneSearchMainCameraTag = 5;

// The position in the table is the language index, so entries must not be sorted or removed: index
// 10 is "en" and index 31 is "hr", which is out of alphabetical order.
const char* const kLanguageCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
                                      "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
                                      "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
                                      "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};

// Null component slots are skipped. classInfo goes to the class test unchecked, so callers rule
// out null first.
Velto::Component* FirstComponentDerivedFrom(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsDerivedFrom(component->GetTypeIndex(), classInfo))
            return component;
    }
    return nullptr;
}

GameObject* GameObjectOf(Object* object)
{
    if (GameObject* gameObject = ObjectCast<GameObject>(object))
        return gameObject;
    if (Velto::Component* component = ObjectCast<Velto::Component>(object))
        return component->GetGameObject();
    return nullptr;
}
} // namespace

core::string GetLanguageCodeForIndex(int32_t index)
{
    const int32_t count = static_cast<int32_t>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
    return core::string(index >= 0 && index < count ? kLanguageCodes[index] : "", kMemString);
}

Behaviour* FindMainCamera()
{
    // The class is looked up by name, which keeps the Camera type out of this file.
    const RuntimeClassInfo* cameraClass = FindClassByName("Camera", 0);
    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    if (cameraClass == nullptr || lists == nullptr)
        return nullptr;
    const GameObjectListNode& head = lists->tagged;
    // The list is circular and its head is a bare marker, so the walk ends on coming back to the
    // head.
    for (const GameObjectListNode* node = head.GetNext(); node != nullptr && node != &head; node = node->GetNext())
    {
        GameObject* gameObject = node->GetOwner();
        if (gameObject == nullptr || gameObject->GetTag() != kSceneSearchMainCameraTag)
            continue;
        // Cameras are behaviours; the class test keeps the cast sound.
        Velto::Component* camera = FirstComponentDerivedFrom(*gameObject, cameraClass);
        Behaviour* behaviour = ObjectCast<Behaviour>(camera);
        // Only the first camera of each object counts: if it is disabled, a second, enabled camera
        // on the same object is passed over and the search moves to the next object.
        if (behaviour != nullptr && behaviour->GetEnabled())
            return behaviour;
    }
    return nullptr;
}

Velto::Component* FindComponentOfClassOrScript(GameObject& gameObject, const RuntimeClassInfo* classInfo,
                                               MonoScript* script)
{
    if (classInfo == nullptr)
        return nullptr;
    // Script components share the native class MonoBehaviour, so class info cannot tell them apart
    // and the script's class decides. For other classes the script argument is ignored.
    if (classInfo != MonoBehaviour::GetClassInfoStatic())
        return FirstComponentDerivedFrom(gameObject, classInfo);
    ScriptingClassPtr scriptClass = script != nullptr ? script->GetScriptClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(gameObject.GetComponentAtIndex(i));
        // A behaviour without a scripting instance is passed over, even when its script class
        // would match.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        if (klass != nullptr && IsSubclassOf(klass, scriptClass))
            return behaviour;
    }
    return nullptr;
}

void CollectComponentsInHierarchy(GameObject& gameObject, bool includeInactive, const RuntimeClassInfo* classInfo,
                                  dynamic_array<Velto::Component*>& out)
{
    if (classInfo == nullptr)
        return;
    // An explicit stack: hierarchies come from data and may be deep.
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.PushBack(&gameObject);
    // For a root with children A and B, where A has a child C, the stack yields root, A, C, B.
    while (!pending.empty())
    {
        GameObject* current = pending.back();
        pending.PopBack();
        // The test guards only the collecting. Children of an inactive object are still walked,
        // and each is tested for itself.
        if (includeInactive || current->IsActiveInHierarchy())
        {
            for (size_t i = 0; i < current->GetComponentCount(); ++i)
            {
                Velto::Component* component = current->GetComponentAtIndex(i);
                if (component != nullptr && IsDerivedFrom(component->GetTypeIndex(), classInfo))
                    out.PushBack(component);
            }
        }
        Transform* transform = current->GetTransform();
        if (transform == nullptr)
            continue;
        // Pushed last child first, so the first child is visited next.
        for (size_t i = transform->GetChildrenCount(); i-- > 0;)
        {
            // The countdown compares before it decrements, so the unsigned index runs from count -
            // 1 to 0 and a childless transform skips the loop.
            Transform* child = transform->GetChild(i);
            if (child != nullptr && child->GetGameObject() != nullptr)
                pending.PushBack(child->GetGameObject());
        }
    }
}

core::string GetHierarchyPath(Object* object)
{
    core::string path(kMemString);
    GameObject* gameObject = GameObjectOf(object);
    if (gameObject == nullptr)
        return path;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return core::string(gameObject->GetName(), kMemString);
    for (; transform != nullptr; transform = transform->GetParent())
    {
        // Built from the object up to the root, each name going in front: "Object",
        // "Child/Object", "Root/Child/Object". No slash is added while the path is empty, so a
        // nameless object under "Root" gives just "Root".
        GameObject* owner = transform->GetGameObject();
        core::string part(owner != nullptr ? owner->GetName() : "", kMemString);
        if (!path.empty())
            part += "/";
        part += path;
        path = part;
    }
    return path;
}

core::string DescribeHierarchyPath(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    core::string text(kMemTempAlloc);
    if (path.empty())
        return text;
    text += "Scene hierarchy path \"";
    text += path;
    text += "\"";
    return text;
}

Transform* GetTransformOf(Object* object)
{
    if (GameObject* gameObject = ObjectCast<GameObject>(object))
        return gameObject->GetTransform();
    if (Velto::Component* component = ObjectCast<Velto::Component>(object))
    {
        GameObject* gameObject = component->GetGameObject();
        // The cast holds because the helper returns either null or a component that passed the
        // Transform class test.
        return gameObject != nullptr
                   ? static_cast<Transform*>(FirstComponentDerivedFrom(*gameObject, Transform::GetClassInfoStatic()))
                   : nullptr;
    }
    return nullptr;
}
