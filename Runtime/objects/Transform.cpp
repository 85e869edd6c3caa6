/*
 * Keeps the parent and child pointers of the hierarchy and answers questions about it by walking
 * them. Class setup, loading, cleanup and the message bits are forwarded to a table of optional
 * hooks, where a missing table or a null entry means the step is skipped. The link functions
 * change both ends together, but notify no one.
 */
#include "Runtime/objects/Transform.h"

#include <cassert>

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Transform, "Transform", "", 4, kClassFlagsNone,
                                            &Transform::InitializeClass, nullptr, &Transform::CleanupClass)

namespace
{
// Only the pointer is kept, so the table must outlive every transform and the class cleanup that
// may call through it.
const TransformModuleHooks* s_ModuleHooks = nullptr;
} // namespace

void Transform::SetModuleHooks(const TransformModuleHooks* hooks)
{
    s_ModuleHooks = hooks;
}

const TransformModuleHooks* Transform::GetModuleHooks()
{
    return s_ModuleHooks;
}

// Runs the hook only if the table is already set when the class is initialized; setting it later
// does not make up for the call.
void Transform::InitializeClass()
{
    if (s_ModuleHooks != nullptr && s_ModuleHooks->initializeClass != nullptr)
        s_ModuleHooks->initializeClass();
}

void Transform::CleanupClass()
{
    if (s_ModuleHooks != nullptr && s_ModuleHooks->cleanupClass != nullptr)
        s_ModuleHooks->cleanupClass();
}

// A new transform belongs to no tree, which a null tree with index -1 expresses, and has no parent
// or scene.
Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , m_Tree(nullptr)
    , m_Index(-1)
    , m_Children(label)
    , m_Father(nullptr)
    , m_Scene(nullptr)
{
    m_RootListNode.m_Owner = this;
}

Transform::~Transform() = default;

void Transform::CleanupBeforeDestroy()
{
    Velto::Component::CleanupBeforeDestroy();
    // The hook runs while m_Tree is still set, so it can use the tree to detach this transform.
    if (s_ModuleHooks != nullptr && s_ModuleHooks->cleanupBeforeDestroy != nullptr)
        s_ModuleHooks->cleanupBeforeDestroy(*this);
    // Whatever the module did, no destroyed transform may keep naming a tree.
    m_Tree = nullptr;
}

void Transform::OnLoaded(int32_t loadMode)
{
    Velto::Component::OnLoaded(loadMode);
    if (s_ModuleHooks != nullptr && s_ModuleHooks->onLoaded != nullptr)
        s_ModuleHooks->onLoaded(*this, loadMode);
}

void Transform::Reset()
{
    Velto::Component::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

int32_t Transform::GetMessageBits() const
{
    if (s_ModuleHooks != nullptr && s_ModuleHooks->getMessageBits != nullptr)
        return s_ModuleHooks->getMessageBits(*this);
    return 0;
}

void Transform::SetMessageBits(int32_t bits)
{
    if (s_ModuleHooks != nullptr && s_ModuleHooks->setMessageBits != nullptr)
        s_ModuleHooks->setMessageBits(*this, bits);
}

void Transform::SetSerializedTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

// The parent check is an assert and vanishes in builds with NDEBUG, so callers must unlink the
// child first.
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
    // FindChild returns the list's size when there is no match, hence the bounds check before
    // erasing.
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

// The walk starts at this transform itself, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &other)
            return true;
    }
    return false;
}

// A root has depth 0, its children depth 1.
int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

// Includes this transform: a parent with two leaf children gives 1 + 1 + 1 = 3.
int32_t Transform::CountHierarchy() const
{
    int32_t count = 1;
    for (const Transform* child : m_Children)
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
