#include "Runtime/objects/Transform.h"

#include <cassert>

VELTO_IMPLEMENT_OBJECT_CLASS(Transform, "Transform", "", 4, kClassFlagsNone)

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , m_Children(label)
    , m_Father(nullptr)
{
}

Transform::~Transform() = default;

void Transform::AppendChildLink(Transform* child)
{
    assert(child != nullptr && child->m_Father == nullptr && "Transform::AppendChildLink(): the child has a parent");
    m_Children.PushBack(child);
    child->m_Father = this;
}

void Transform::RemoveFromParentLink()
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (siblings[i] == this)
        {
            siblings.Erase(i);
            break;
        }
    }
    m_Father = nullptr;
}
