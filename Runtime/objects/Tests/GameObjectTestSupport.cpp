#include "Runtime/objects/Tests/GameObjectTestSupport.h"

#include "Runtime/objects/GameObjectClasses.h"

namespace
{
const TestClassRegistration s_RegisterGameObjectClasses(&RegisterGameObjectClasses);
} // namespace

GameObject* NewTestGameObject(const char* name, bool selfActive)
{
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->SetName(name);
    gameObject->AddComponentInternal(NewTestObject<Transform>());
    gameObject->SetActive(selfActive);
    return gameObject;
}

void LinkTestHierarchy(GameObject& parent, GameObject& child)
{
    parent.GetTransform()->AppendChildLink(child.GetTransform());
}

void DestroyTestGameObject(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        while (transform->GetChildrenCount() != 0)
        {
            GameObject* child = transform->GetChild(transform->GetChildrenCount() - 1)->GetGameObject();
            DestroyTestGameObject(child);
        }
        transform->RemoveFromParentLink();
    }
    gameObject->MarkBeingDestroyed();
    while (gameObject->GetComponentCount() != 0)
    {
        const size_t last = gameObject->GetComponentCount() - 1;
        Velto::Component* component = gameObject->GetComponentAtIndex(last);
        gameObject->RemoveComponentAtIndex(last);
        component->Deactivate(kDeactivateForDestroy);
        DestroyObject(component);
    }
    DestroyObject(gameObject);
}

std::vector<std::string>& TestCallLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
