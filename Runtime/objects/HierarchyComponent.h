#pragma once
// HierarchyComponent: what the object model knows of the component that places
// a game object in the parent/child hierarchy. The one implementation is the
// Transform (class ID 4) of the transform module, which comes after the object
// model; the object model walks the links only through this interface (the
// activation pass, the active-in-hierarchy state, lookups in parents).
//
// Not a registered class: Transform registers with Velto::Component as its
// base, so the class tree is the engine's. Main thread only.
#include <cstddef>

#include "Runtime/objects/Component.h"

class HierarchyComponent : public Velto::Component
{
public:
    using Velto::Component::Component;

    HierarchyComponent* AsHierarchyComponent() final { return this; }

    // The parent's hierarchy component; null for a root.
    virtual HierarchyComponent* GetParentLink() const = 0;
    // The children in sibling order; a handler may change them between calls,
    // so walkers read the count again at every step.
    virtual size_t GetChildLinkCount() const = 0;
    virtual HierarchyComponent* GetChildLink(size_t index) const = 0;
};
