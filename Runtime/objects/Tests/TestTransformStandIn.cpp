#include "Runtime/objects/Tests/TestTransformStandIn.h"

#include <algorithm>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"

VELTO_IMPLEMENT_OBJECT_CLASS(TestTransformStandIn, "TestTransformStandIn", "", 4, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterStandIn(&TestTransformStandIn::RegisterClass);

TestTransformStandIn* StandInOf(GameObject& gameObject)
{
    return static_cast<TestTransformStandIn*>(gameObject.GetHierarchyComponent());
}
} // namespace

void TestTransformStandIn::AppendChild(TestTransformStandIn* child)
{
    m_Children.push_back(child);
    child->m_Parent = this;
}

void TestTransformStandIn::RemoveFromParent()
{
    if (m_Parent == nullptr)
        return;
    std::vector<TestTransformStandIn*>& siblings = m_Parent->m_Children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    m_Parent = nullptr;
}

GameObject* NewTestGameObject(const char* name, bool selfActive)
{
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->SetName(name);
    gameObject->AddComponentInternal(NewTestObject<TestTransformStandIn>());
    // Activation comes last, when the hierarchy component is already attached.
    gameObject->SetActive(selfActive);
    return gameObject;
}

void LinkTestHierarchy(GameObject& parent, GameObject& child)
{
    StandInOf(parent)->AppendChild(StandInOf(child));
}

void DestroyTestGameObject(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    if (TestTransformStandIn* links = StandInOf(*gameObject))
    {
        // Each recursive call ends up unlinking the child from this list, which is what shrinks
        // the count and ends the loop.
        while (links->GetChildLinkCount() != 0)
            DestroyTestGameObject(links->GetChildLink(links->GetChildLinkCount() - 1)->GetGameObject());
        links->RemoveFromParent();
    }
    gameObject->MarkBeingDestroyed();
    while (gameObject->GetComponentCount() != 0)
    {
        const size_t last = gameObject->GetComponentCount() - 1;
        Velto::Component* component = gameObject->GetComponentAtIndex(last);
        // The component leaves the object before it is destroyed, so the object never lists a dead
        // component.
        gameObject->RemoveComponentAtIndex(last);
        component->Deactivate(kDeactivateForDestroy);
        DestroyObject(component);
    }
    DestroyObject(gameObject);
}
