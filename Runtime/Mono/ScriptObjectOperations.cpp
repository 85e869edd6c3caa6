/*
 * Queries script classes for what their attributes ask, prepares new script objects and carries
 * scripts over to clones. Both attribute queries find a helper method in the class cache and run
 * it statically with the class's type object as sole argument; without a built cache they fall
 * back to null or 0. The clone hook lends one static service object to the cloning slot, so
 * installing and removing pass the same address.
 */
#include "Runtime/Mono/ScriptObjectOperations.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/transform/ObjectInstantiation.h"

namespace
{
// Both casts must succeed; for a pair that are not script components nothing happens.
void GiveCloneTheSourceScript(Object& source, Object& clone)
{
    const MonoBehaviour* from = ObjectCast<MonoBehaviour>(&source);
    MonoBehaviour* to = ObjectCast<MonoBehaviour>(&clone);
    if (from != nullptr && to != nullptr)
        to->AdoptScriptOf(*from);
}

class ScriptCloneService final : public ICloneOfSameClassService
{
public:
    void PrepareCloneOfSameClass(Object& source, Object& clone) override { GiveCloneTheSourceScript(source, clone); }
};
ScriptCloneService s_ScriptCloneService;
} // namespace

int32_t GetScriptKind(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr ? cache->scriptType : -1;
}

ScriptingArrayPtr GetRequiredTypesOfScriptClass(ScriptingClassPtr klass)
{
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    if (klass == nullptr || core == nullptr || !core->attributeHelperGetRequiredComponents)
        return nullptr;
    ScriptCall call;
    call.InitStatic(core->attributeHelperGetRequiredComponents.method);
    call.PushObject(SystemTypeOfClass(klass));
    return reinterpret_cast<ScriptingArrayPtr>(call.Run());
}

int32_t GetDefaultExecutionOrderOfScriptClass(ScriptingClassPtr klass)
{
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    if (klass == nullptr || core == nullptr || !core->attributeHelperGetDefaultExecutionOrderFor)
        return 0;
    ScriptCall call;
    call.InitStatic(core->attributeHelperGetDefaultExecutionOrderFor.method);
    call.PushObject(SystemTypeOfClass(klass));
    return call.RunInt();
}

void InitializeNewScriptObject(Object& object, bool sendLoaded)
{
    // The order matters: the after-reset step runs on fields that already hold their defaults, and
    // the loaded notification comes last.
    object.Reset();
    object.AfterResetOnAdd();
    if (sendLoaded)
        object.OnLoaded(4);
}

void InstallScriptCloneHook()
{
    CloneOfSameClassServiceSlot().Register(&s_ScriptCloneService);
}

void RemoveScriptCloneHook()
{
    CloneOfSameClassServiceSlot().Unregister(&s_ScriptCloneService);
}
