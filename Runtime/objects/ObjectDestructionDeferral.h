#pragma once
// Deferred destruction: an owner whose objects may be deleted while their own
// work is still on the stack (a camera deleted by a script message its render
// sends) answers whether to defer, as an owner service. Owner: Runtime/camera
// (the camera's class set-up). A delete asks it after the object was
// unregistered (its ID no longer resolves, its clean-up ran); true keeps the
// memory and the destructor for later, when the owner calls
// DeleteObjectAfterUnregister. The null object defers nothing (nothing is
// skipped, so it logs nothing).
// Main thread.
#include "Runtime/core/Utilities/OwnerService.h"

class Object;

class IDeferDestructionService
{
public:
    // object: unregistered, not yet destroyed. True when the owner deletes it
    // later itself.
    virtual bool DeferDestruction(Object* object) = 0;

protected:
    ~IDeferDestructionService() = default;
};
OwnerServiceSlot<IDeferDestructionService>& DeferDestructionServiceSlot();
