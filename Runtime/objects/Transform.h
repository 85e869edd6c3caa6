#pragma once
// Transform: the component that places a game object in the parent/child
// hierarchy. Only the hierarchy links live here for now (the father and the
// children in sibling order), which is what the game objects' activation walk
// and the lookups in parents read. The transform hierarchy module completes the
// class: the transform tree with the live local values, reparenting with its
// messages, the scene root list, and the removal from the parent on
// destruction. Until then nothing keeps the links consistent on destruction:
// whoever links transforms unlinks them before destroying either side.
// Main thread only.
#include <cstddef>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/Component.h"

class Transform : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(Transform, Velto::Component)

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform* GetChild(size_t index) const { return m_Children[index]; }

    // The bare links, without tree, messages or re-activation: the child goes
    // last among this transform's children. Expects a child without a parent.
    void AppendChildLink(Transform* child);
    // Leaves the parent's child list (nothing for a root).
    void RemoveFromParentLink();

private:
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
};
