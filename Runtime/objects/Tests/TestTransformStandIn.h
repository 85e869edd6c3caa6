#pragma once
// The object model's tests stand in for the transform module's Transform with a
// bare hierarchy component registered under the Transform's class ID (4), so
// that the activation walk, the lookups in parents and the post-load queue see
// a hierarchy without the module that comes later. Only the object model's
// test executable registers it.
#include <vector>

#include "Runtime/objects/HierarchyComponent.h"

class TestTransformStandIn : public HierarchyComponent
{
    VELTO_DECLARE_OBJECT_CLASS(TestTransformStandIn, Velto::Component)

    TestTransformStandIn(MemoryLabel label, ObjectCreationMode mode)
        : HierarchyComponent(label, mode)
    {
    }

    HierarchyComponent* GetParentLink() const override { return m_Parent; }
    size_t GetChildLinkCount() const override { return m_Children.size(); }
    HierarchyComponent* GetChildLink(size_t index) const override { return m_Children[index]; }

    // The child goes last; expects a child without a parent.
    void AppendChild(TestTransformStandIn* child);
    // Leaves the parent's children (nothing for a root).
    void RemoveFromParent();

private:
    TestTransformStandIn* m_Parent = nullptr;
    std::vector<TestTransformStandIn*> m_Children;
};
