#pragma once
// Naming a script component's stored script before its data is read, so the
// reader can compare the stored layout with the script class's own and take
// the direct reader when they match.
//
// Owner: Runtime/Mono (registered by the script component's class start-up,
// so every program that can produce script components has it). Called by the
// persistent manager on the thread that reads (main or loading thread), under
// the manager's and the pending-objects locks, right after the component is
// produced and entered as pending. The null object binds nothing (logged
// once): the read then sets the script from the data itself and, without the
// script's layout to compare with, reads the component tolerantly.
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/BaseObject.h"

class IScriptComponentReadService
{
public:
    // component: an object of variable layout, produced and not yet read.
    // scriptID: its stored script reference. script: the object of that ID
    // when it is loaded or pending, else null. Binds the script's class when
    // the script is one; otherwise only records the reference.
    virtual void BindScriptBeforeRead(Object& component, InstanceID scriptID, Object* script) = 0;

protected:
    ~IScriptComponentReadService() = default;
};
OwnerServiceSlot<IScriptComponentReadService>& ScriptComponentReadServiceSlot();
