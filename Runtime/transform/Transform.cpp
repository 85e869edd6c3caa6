/*
 * Implements a transform's construction, its serialized local values and the bare parent/child
 * links, without reading or writing any tree slot. AppendChildLink and RemoveFromParentLink change
 * both sides of a link together: the father's child list and the child's m_Father. The walks up
 * and down the hierarchy follow these links and count on the fathers forming no circle.
 */
#include "Runtime/transform/Transform.h"

#include "Runtime/core/Assert.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Transform, "Transform", "", 4, kClassFlagsNone, &Transform::InitializeClass,
                                            nullptr, &Transform::CleanupClass)

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : HierarchyComponent(label, mode)
    , m_Children(label)
    , m_Father(nullptr)
    , m_Scene(nullptr)
    , m_Tree(nullptr)
    , m_Index(-1)
{
    // A node in a scene's root list leads back to its transform through this owner.
    m_RootListNode.SetOwner(this);
}

Transform::~Transform() = default;

void Transform::Reset()
{
    // Only the serialized values are reset below; a live tree entry keeps its own.
    Velto::Component::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::SetSerializedTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

void Transform::AppendChildLink(Transform* child)
{
    if (!VELTO_ASSERT(child != nullptr, "Transform::AppendChildLink(): null child"))
        return;
    // Accepting a child that still has a father would leave it listed under two parents.
    if (!VELTO_ASSERT(child->m_Father == nullptr, "Transform::AppendChildLink(): the child has a parent"))
        return;
    m_Children.PushBack(child);
    child->m_Father = this;
}

void Transform::RemoveFromParentLink()
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    // FindChild returns the list size when this transform is not listed; nothing is erased then,
    // but the father link is still cleared.
    const size_t position = m_Father->FindChild(this);
    if (position < siblings.size())
        siblings.Erase(position);
    m_Father = nullptr;
}

Transform* Transform::GetRoot()
{
    Transform* top = this;
    while (top->m_Father != nullptr)
        top = top->m_Father;
    return top;
}

bool Transform::IsChildOf(const Transform& other) const
{
    // Starts at this transform, so asking about itself gives true.
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &other)
            return true;
    }
    return false;
}

int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

int32_t Transform::CountHierarchy() const
{
    // Only children that name this transform as their father: a tree may be
    // built for stored objects before their links are checked.
    int32_t count = 1;
    for (const Transform* child : m_Children)
        if (child != nullptr && child->m_Father == this)
            count += child->CountHierarchy();
    return count;
}

size_t Transform::FindChild(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i] == child)
            return i;
    }
    return m_Children.size();
}
