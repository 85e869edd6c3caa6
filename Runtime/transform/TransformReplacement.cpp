// The members of GameObject that name the Transform class, which the object
// model does not know: finding the game object's Transform, and
// ReplaceTransform, where a Transform of another class (the rectangle
// transform, or back) takes over an existing Transform's place and tree slot;
// and ReduceTransforms, which leaves one of several, a rectangle transform first.
#include <utility>

#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

Transform* GameObject::GetTransform() const
{
    return static_cast<Transform*>(FindComponentOfType(Transform::GetClassInfoStatic()));
}

void Transform::InitAfterReplacing()
{
    SyncSerializedTRS();
    TakeMergedLocalPosition(GetSerializedLocalPosition());
}

void GameObject::ReplaceTransform(Transform* newTransform)
{
    // The first Transform of the list; in a consistent object that is pair 0.
    size_t index = m_Components.size();
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (IsDerivedFrom(static_cast<uint32_t>(m_Components[i].typeIndex), Transform::GetClassInfoStatic()))
        {
            index = i;
            break;
        }
    }
    if (index == m_Components.size())
    {
        // Nothing to replace: overwriting pair 0 would drop another component.
        InsertComponentPair(0, newTransform);
        FinishAddingComponent(newTransform);
        return;
    }

    Transform* old = static_cast<Transform*>(m_Components[index].component);
    old->EnsureTransformTree();

    if (Transform* parent = old->m_Father)
    {
        const size_t position = parent->FindChild(old);
        if (position < parent->m_Children.size())
            parent->m_Children[position] = newTransform;
        newTransform->m_Father = parent;
        old->m_Father = nullptr;
    }
    else if (old->m_RootListNode.IsInList())
    {
        VeltoScene* scene = old->m_Scene;
        RemoveRootTransform(*old);
        AddRootTransform(*scene, *newTransform);
    }

    std::swap(old->m_Children, newTransform->m_Children);
    for (Transform* child : newTransform->m_Children)
        child->m_Father = newTransform;

    if (TransformTree* tree = old->m_Tree)
    {
        newTransform->m_Tree = tree;
        newTransform->m_Index = old->m_Index;
        tree->m_Transforms[old->m_Index] = newTransform;
        ++tree->m_SlotChanges;
        old->m_Tree = nullptr;
    }

    m_Components[index] = ComponentPair::FromComponent(newTransform);
    old->m_GameObject = nullptr;
    newTransform->InitAfterReplacing();

    FinishAddingComponent(newTransform);
    DestroyObject(old);
}

void GameObject::ReduceTransforms()
{
    // The duplicate repair with a rectangle transform winning over plain ones
    // wherever it sits; persistent objects too, since their owner asked.
    EnsureUniqueTransform(0, 1);
}
