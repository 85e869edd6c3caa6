#include "Runtime/objects/serialize/ObjectTypeTree.h"

#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
// The engine half of every script component; its script fields live in the
// script instance, not in the native object.
constexpr int32_t kMonoBehaviourClassID = 114;

ScriptInstanceSizeFunction s_ScriptInstanceSize = nullptr;
} // namespace

void SetScriptInstanceSizeFunction(ScriptInstanceSizeFunction function)
{
    s_ScriptInstanceSize = function;
}

void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t transferOptions)
{
    tree.Reset();
    const RuntimeClassInfo* classInfo = object.GetClassInfo();
    TypeTreeBuilder builder(tree, transferOptions, &object, classInfo->m_Size);
    if (classInfo->m_ClassID == kMonoBehaviourClassID)
    {
        const void* instance = object.GetScriptWrapperHandle().GetTarget();
        const int32_t size =
            instance != nullptr && s_ScriptInstanceSize != nullptr ? s_ScriptInstanceSize(instance) : 0;
        builder.SetScriptInstanceRange(size > 0 ? instance : nullptr, size > 0 ? size : 0);
    }
    object.Transfer(builder);
}
